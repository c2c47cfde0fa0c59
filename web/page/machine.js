// The show's wasm and its one pause point. The machine runs inside demo_run; when it waits
// (page.sleep_ms), Asyncify unwinds its stack back to here, the page's event loop runs for the
// time asked (or until wake()), and the stack is rewound to carry on where it was. A program's
// end in the middle of its run (page.program_exit) comes as a ProgramEnded through the wasm
// frames, which drops its stack. Used by the page and by the benchmark in node.
import { MemoryFiles, ProgramEnded } from './wasi.js';

const UNWINDING = 1, REWINDING = 2;

export class ShowMachine {
  // `host`: { clockMs(), frameTaken(number, captured), realTime(seconds), audio(samples, heardAtMs),
  //           console(text), yielded(ms), output(fd, text), opened(name) }, each optional but
  //           clockMs.
  static async create(wasmSource, files, host) {
    const machine = new ShowMachine(host);
    const memoryFiles = new MemoryFiles(files, (fd, text) => (host.output ?? (() => {}))(fd, text),
      (name) => host.opened?.(name));
    const imports = { wasi_snapshot_preview1: memoryFiles.imports(), page: machine.pageImports() };
    const { instance } = wasmSource instanceof WebAssembly.Module
      ? { instance: await WebAssembly.instantiate(wasmSource, imports) }
      : await WebAssembly.instantiate(wasmSource, imports);
    machine.exports = instance.exports;
    memoryFiles.memory = instance.exports.memory;
    instance.exports._initialize();
    machine.asyncifyBuffer = instance.exports.demo_asyncify_buffer();
    return machine;
  }

  constructor(host) {
    this.host = host;
    this.sleepMs = 0;
    this.wakeNow = null;
    this.sleeping = false;
    this.held = null;       // while paused: the promise that resuming keeps
    this.release = null;
    this.abandoned = false;
  }

  // Pausing: the machine stays in the sleep it is in (the page runs only while it sleeps) until
  // resume(); nothing of it runs meanwhile, not even a timer.
  hold() {
    if (!this.held) this.held = new Promise((resolve) => { this.release = resolve; });
  }
  resume() {
    this.release?.();
    this.held = this.release = null;
  }
  // Drops the run where it is (a seek starts another instance): run() returns null.
  abandon() {
    this.abandoned = true;
    this.resume();
    this.wake();
  }

  bytes() { return new Uint8Array(this.exports.memory.buffer); }
  text(pointer, length) { return new TextDecoder().decode(this.bytes().subarray(pointer, pointer + length)); }

  pageImports() {
    return {
      clock_ms: () => this.host.clockMs(),
      sleep_ms: (ms) => {
        if (this.exports.asyncify_get_state() === REWINDING) {
          this.exports.asyncify_stop_rewind();
          return;
        }
        this.sleepMs = ms;
        this.exports.asyncify_start_unwind(this.asyncifyBuffer);
      },
      frame_taken: (number, captured) => this.host.frameTaken?.(number, captured !== 0),
      real_time: (seconds) => this.host.realTime?.(seconds),
      audio: (pointer, count, heardAtMs) => {
        if (!this.host.audio) return;
        const samples = new Int16Array(this.exports.memory.buffer, pointer, count * 2).slice();
        this.host.audio(samples, heardAtMs);
      },
      console: (pointer, length) => this.host.console?.(this.text(pointer, length)),
      program_exit: (code) => { throw new ProgramEnded(code); },
      fault: (pointer, length) => { throw new Error(`demo: ${this.text(pointer, length)}`); },
    };
  }

  // Ends the current sleep at once (a key came).
  wake() { this.wakeNow?.(); }

  pause(ms) {
    return new Promise((resolve) => {
      let timer = null;
      const done = () => {
        this.wakeNow = null;
        if (timer !== null) clearTimeout(timer);
        resolve();
      };
      this.wakeNow = done;
      if (ms > 0) timer = setTimeout(done, ms);
      else {
        // A zero wait still lets the page draw and take events; a message is not clamped to
        // the 4 ms that nested timers are.
        const channel = new MessageChannel();
        channel.port1.onmessage = () => { channel.port1.close(); done(); };
        channel.port2.postMessage(0);
      }
    });
  }

  // Runs the show to its end and returns its exit code (null when abandoned).
  async run() {
    for (;;) {
      let result;
      try {
        result = this.exports.demo_run();
      } catch (error) {
        if (error instanceof ProgramEnded) return error.exitCode;
        throw error;
      }
      if (this.exports.asyncify_get_state() !== UNWINDING) return result;
      this.exports.asyncify_stop_unwind();
      this.sleeping = true;
      this.host.yielded?.(this.sleepMs);
      await this.pause(this.sleepMs);
      while (this.held && !this.abandoned) await this.held;
      if (this.abandoned) return null;
      this.sleeping = false;
      this.exports.asyncify_start_rewind(this.asyncifyBuffer);
    }
  }

  // The newest frame as { width, height, rgba } (a view into the wasm's memory: copy it).
  picture() {
    const pointer = this.exports.demo_picture();
    const width = this.exports.demo_picture_width(), height = this.exports.demo_picture_height();
    return { width, height, rgba: new Uint8ClampedArray(this.exports.memory.buffer, pointer, width * height * 4) };
  }
}
