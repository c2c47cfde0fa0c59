// The page's keys (web/page/keys.js on the table made from host/core/PcKeyTable.h) against the
// same cases as the window's (tests/WindowKeysReachThePc.cpp): Shift, Caps Lock, Ctrl and Alt.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

const { pcKeyFor, isPauseKey } = await import(path.join(process.env.DEMO_SITE, 'keys.js'));
const key = (code, { shift = false, ctrl = false, alt = false, caps = false } = {}) =>
  ({ code, shiftKey: shift, ctrlKey: ctrl, altKey: alt, getModifierState: (name) => name === 'CapsLock' && caps });

test('each key reaches the PC as the window gives it', () => {
  const cases = [
    [key('Enter'), 0x1C, 13], [key('KeyA'), 0x1E, 0x61], [key('KeyA', { shift: true }), 0x1E, 0x41],
    [key('KeyA', { caps: true }), 0x1E, 0x41], [key('KeyA', { caps: true, shift: true }), 0x1E, 0x61],
    [key('KeyC', { ctrl: true }), 0x2E, 3], [key('KeyX', { alt: true }), 0x2D, 0], [key('KeyZ'), 0x2C, 0x7A],
    [key('Digit1'), 0x02, 0x31], [key('Digit0', { shift: true }), 0x0B, 0x29], [key('Space'), 0x39, 0x20],
    [key('Escape'), 0x01, 27], [key('F1'), 0x3B, 0], [key('F10'), 0x44, 0], [key('ArrowUp'), 0x48, 0],
    [key('Slash', { shift: true }), 0x35, 0x3F], [key('PrintScreen'), 0, 0], [key('Numpad7'), 0x47, 0],
    [key('Quote', { shift: true }), 0x28, 0x22], [key('Enter', { ctrl: true }), 0x1C, 10],
    [key('Backslash'), 0x2B, 0x5C], [key('Comma', { shift: true }), 0x33, 0x3C],
  ];
  for (const [event, scanCode, ascii] of cases) assert.deepEqual(pcKeyFor(event), { scanCode, ascii }, JSON.stringify(event));
});

test('Shift, Ctrl, Alt, the Windows keys and the locks alone are no key; Pause is the pause', () => {
  for (const code of ['ShiftLeft', 'AltRight', 'CapsLock', 'MetaLeft', 'NumLock', 'ScrollLock', 'ControlRight', ''])
    assert.equal(pcKeyFor(key(code)), null, code);
  assert.ok(isPauseKey(key('Pause')));
  assert.ok(!isPauseKey(key('KeyP')));
});
