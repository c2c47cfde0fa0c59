// What a key pressed in the page means to the PC, as in the window: the set 1 scan code and the
// ASCII code the BIOS would store (US layout), by the key's place (KeyboardEvent.code), so that
// the layout of the viewer's keyboard does not matter. Shift, Ctrl, Alt and the lock keys alone
// store nothing; keys the PC had not still count as a key press (codes 0).
const letters = 'qwertyuiop asdfghjkl zxcvbnm';
const letterScan = { q: 0x10, a: 0x1E, z: 0x2C };

const table = new Map();
for (const row of letters.split(' ')) {
  const first = letterScan[row[0]];
  [...row].forEach((letter, i) => table.set(`Key${letter.toUpperCase()}`, [first + i, letter, letter.toUpperCase()]));
}
'1234567890'.split('').forEach((digit, i) => table.set(`Digit${digit}`, [0x02 + i, digit, '!@#$%^&*()'[i]]));
for (let f = 1; f <= 10; ++f) table.set(`F${f}`, [0x3A + f, 0, 0]);
const others = {
  Escape: [0x01, 27, 27], Minus: [0x0C, '-', '_'], Equal: [0x0D, '=', '+'], Backspace: [0x0E, 8, 8],
  Tab: [0x0F, 9, 0], BracketLeft: [0x1A, '[', '{'], BracketRight: [0x1B, ']', '}'], Enter: [0x1C, 13, 13],
  Semicolon: [0x27, ';', ':'], Quote: [0x28, "'", '"'], Backquote: [0x29, '`', '~'], Backslash: [0x2B, '\\', '|'],
  Comma: [0x33, ',', '<'], Period: [0x34, '.', '>'], Slash: [0x35, '/', '?'], Space: [0x39, ' ', ' '],
  NumpadMultiply: [0x37, '*', '*'], NumpadSubtract: [0x4A, '-', '-'], NumpadAdd: [0x4E, '+', '+'],
  NumpadDivide: [0x35, '/', '/'], NumpadEnter: [0x1C, 13, 13],
  Numpad7: [0x47, 0, 0], Home: [0x47, 0, 0], Numpad8: [0x48, 0, 0], ArrowUp: [0x48, 0, 0],
  Numpad9: [0x49, 0, 0], PageUp: [0x49, 0, 0], Numpad4: [0x4B, 0, 0], ArrowLeft: [0x4B, 0, 0],
  Numpad5: [0x4C, 0, 0], Numpad6: [0x4D, 0, 0], ArrowRight: [0x4D, 0, 0], Numpad1: [0x4F, 0, 0],
  End: [0x4F, 0, 0], Numpad2: [0x50, 0, 0], ArrowDown: [0x50, 0, 0], Numpad3: [0x51, 0, 0],
  PageDown: [0x51, 0, 0], Numpad0: [0x52, 0, 0], Insert: [0x52, 0, 0], NumpadDecimal: [0x53, 0, 0],
  Delete: [0x53, 0, 0],
};
for (const [code, entry] of Object.entries(others)) table.set(code, entry);

const modifiers = new Set(['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight',
  'MetaLeft', 'MetaRight', 'CapsLock', 'NumLock', 'ScrollLock', 'AltGraph', 'ContextMenu', '']);

const ascii = (c) => (typeof c === 'string' ? c.charCodeAt(0) : c);

// null for a modifier or lock key alone; else { scanCode, ascii }.
export function pcKeyFor(event) {
  if (modifiers.has(event.code)) return null;
  const entry = table.get(event.code);
  if (!entry) return { scanCode: 0, ascii: 0 };
  return { scanCode: entry[0], ascii: ascii(event.shiftKey ? entry[2] : entry[1]) };
}
