// Makes the page's keys-table.js from host/core/PcKeyTable.h, the one key table of the window
// and the page: node make-key-table.mjs PcKeyTable.h OUT.js
import fs from 'node:fs';

const [input, output] = process.argv.slice(2);
const text = fs.readFileSync(input, 'utf8');
// A C character literal ('a', '\\', '\'') or a number, as the table writes them.
const value = (token) => {
  const literal = /^'(\\?.)'$/.exec(token.trim());
  if (literal) return literal[1].at(-1).charCodeAt(0);
  return Number(token.trim());
};
const argument = String.raw`\s*('(?:\\.|[^'\\])'|[^,()]+)\s*`;
const keys = [], modifiers = [];
for (const match of text.matchAll(new RegExp(String.raw`^PC_KEY\(${Array(5).fill(argument).join(',')}\)`, 'gm')))
  keys.push([value(match[1]), match[2].trim(), value(match[3]), value(match[4]), value(match[5])]);
for (const match of text.matchAll(/^PC_MODIFIER\(\s*([^,]+),\s*(\w+)\s*\)/gm)) modifiers.push([value(match[1]), match[2]]);
if (keys.length < 80 || modifiers.length < 8) throw new Error(`${input}: read only ${keys.length} keys and ${modifiers.length} modifiers`);
fs.writeFileSync(output, `// Made from host/core/PcKeyTable.h by web/make-key-table.mjs: do not edit.
// [USB HID usage, KeyboardEvent.code, set 1 scan code, ASCII, ASCII with Shift]
export const keys = ${JSON.stringify(keys)};
// [USB HID usage, KeyboardEvent.code]
export const modifiers = ${JSON.stringify(modifiers)};
`);
