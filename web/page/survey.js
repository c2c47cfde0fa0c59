// The page's survey, in a worker: the whole show once, silently on the virtual clock, and what
// the run did that a viewer would call a scene: each picture's file opened (after the first
// frame: the set-up reads one before), and each marker the music sets (a state byte of the
// player rising as the music reaches its row; the show clears one at times itself). A cue that
// a picture's load follows at once is that picture's. Posts { scenes, end } (seconds).
import { ShowMachine } from './machine.js';

onmessage = async ({ data: { module, files, withPlayer } }) => {
  const scenes = [];
  const bytes = new Int16Array(256).fill(-1);
  let machine = null, frames = 0;
  const host = {
    clockMs: () => performance.now(),
    frameTaken() {
      ++frames;
      const seconds = machine.exports.demo_machine_seconds();
      for (let i = 0; i < 256; ++i) {
        const value = machine.exports.demo_state_byte(i);
        if (bytes[i] >= 0 && value > bytes[i]) scenes.push({ seconds, kind: 'cue', byte: i, value });
        bytes[i] = value;
      }
    },
    opened(name) {
      if (/^show\/\d+\.bmp$/i.test(name) && frames > 0)
        scenes.push({ seconds: machine.exports.demo_machine_seconds(), kind: 'picture', name: name.slice(5) });
    },
  };
  machine = await ShowMachine.create(module, files, host);
  if (machine.exports.demo_boot(-1, -1, 0, withPlayer ? 1 : 0) !== 0) {
    postMessage({});
    return;
  }
  await machine.run();
  const marks = scenes.filter((scene, i) => !(scene.kind === 'cue' && scenes.slice(i + 1).some(
    (other) => other.kind === 'picture' && other.seconds - scene.seconds < 0.1)));
  let cueNumber = 0;
  for (const mark of marks) {
    mark.label = mark.kind === 'picture' ? `picture ${mark.name}` : `scene ${++cueNumber} (the music's marker ${mark.byte} = ${mark.value})`;
  }
  postMessage({ scenes: marks, end: machine.exports.demo_machine_seconds() });
};
