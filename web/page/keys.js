// What a key pressed in the page means to the PC, as in the window: the set 1 scan code and the
// ASCII code the BIOS would store (US layout), by the key's place (KeyboardEvent.code), so that
// the layout of the viewer's keyboard does not matter. The table is host/core/PcKeyTable.h's,
// made into keys-table.js when the site is built; Shift, Caps Lock, Ctrl and Alt act on it as
// in the window (host/window/WindowKeys.cpp). Shift, Ctrl, Alt and the lock keys alone store
// nothing; keys the PC had not still count as a key press (codes 0).
import { keys, modifiers } from './keys-table.js';

const table = new Map(keys.map(([usage, code, scanCode, plain, shifted]) => [code, { usage, scanCode, plain, shifted }]));
const modifierCodes = new Set(modifiers.map(([, code]) => code));
const Enter = 0x28, FirstLetter = 0x04, LastLetter = 0x1D;

// The Pause key holds the whole machine until the next key (the page and the window).
export const isPauseKey = (event) => event.code === 'Pause';

// null for a modifier or lock key alone (or a key the browser cannot place); else
// { scanCode, ascii }.
export function pcKeyFor(event) {
  if (event.code === '' || modifierCodes.has(event.code)) return null;
  const entry = table.get(event.code);
  if (!entry) return { scanCode: 0, ascii: 0 };
  const letter = entry.usage >= FirstLetter && entry.usage <= LastLetter;
  let ascii = event.shiftKey ? entry.shifted : entry.plain;
  if (letter && event.getModifierState?.('CapsLock')) ascii = event.shiftKey ? entry.plain : entry.shifted;
  if (event.altKey) ascii = 0;  // Alt combinations carry the scan code only
  else if (event.ctrlKey) ascii = letter ? entry.usage - FirstLetter + 1 : entry.usage === Enter ? 10 : 0;
  return { scanCode: entry.scanCode, ascii };
}
