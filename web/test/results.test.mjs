// The page's reading of the program's output, in node: node --test
// results.test.mjs. The words are counted and grouped on the bytes, and
// decoded one at a time, so that no output is too large to count and no
// byte of one word changes how another is shown.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { groupsOf, knownOf, piecesOf, positionsOf, sortedOf, wordOf } from '../site/results.js';

const bytes = (s) => Buffer.from(s, 'latin1');
const words = (out) => groupsOf(out).flatMap((g) => Array.from({ length: g.count }, (_, i) => Buffer.from(wordOf(out, g, i)).toString('latin1')));

test('groups are runs of one length, counted on the bytes', () => {
  for (const [out, groups] of [
    ['', []],
    ['A\n', [[1, 1]]],
    ['A\nB\nAB\nCD\nXYZ\n', [[1, 2], [2, 2], [3, 1]]],
    // A NUL is a byte of its word; a last line without its LF is no word.
    ['A\x00\nBC\nDEF', [[2, 2]]],
    ['\n\nA\n', [[0, 2], [1, 1]]],
  ]) {
    assert.deepEqual(groupsOf(bytes(out)).map((g) => [g.length, g.count]), groups, JSON.stringify(out));
  }
  assert.deepEqual(words(bytes('A\nB\nAB\nCD\nXYZ\n')), ['A', 'B', 'AB', 'CD', 'XYZ']);
});

test('a large answer is counted whole, its words read where they stand', () => {
  // 8 MB of 8-letter words: no string is made to count them.
  const n = 1 << 20;
  const out = new Uint8Array(9 * n).fill(0x41);
  for (let i = 0; i < n; ++i) out[9 * i + 8] = 0x0a;
  out[9 * (n - 1)] = 0x5a;
  const [group] = groupsOf(out);
  assert.deepEqual([group.length, group.count], [8, n]);
  assert.equal(Buffer.from(wordOf(out, group, n - 1)).toString(), 'ZAAAAAAA');
});

test('a word is decoded alone, each byte that is not UTF-8 kept as a byte', () => {
  for (const [word, pieces] of [
    ['CAT', [{ text: 'CAT' }]],
    ['\xc3\xa9\xc3\xa9', [{ text: 'éé' }]],
    ['CAF\xe9', [{ text: 'CAF' }, { byte: 0xe9 }]],
    ['\xe9\xc3\xa9X', [{ byte: 0xe9 }, { text: 'éX' }]],
    // Overlong, surrogate and cut sequences are bytes, not text.
    ['\xc0\xaf', [{ byte: 0xc0 }, { byte: 0xaf }]],
    ['\xed\xa0\x80', [{ byte: 0xed }, { byte: 0xa0 }, { byte: 0x80 }]],
    ['A\xe2\x82', [{ text: 'A' }, { byte: 0xe2 }, { byte: 0x82 }]],
    ['\xf0\x9f\x98\x80', [{ text: '😀' }]],
  ]) {
    assert.deepEqual(piecesOf(bytes(word)), pieces, JSON.stringify(word));
  }
});

test('A–Z orders a group by its bytes, ties in the list order', () => {
  const out = bytes('DOG\nBAT\nCAT\nBAT\n');
  const [group] = groupsOf(out);
  assert.deepEqual(sortedOf(out, group), [1, 3, 2, 0]);
});

test('the letters a pattern gives are known from either end of a *', () => {
  for (const [pattern, n, known] of [
    ['c?t', 3, 'x.x'],
    ['c.t', 3, 'x.x'],
    ['[ab]?t', 3, '..x'],
    ['ab*', 4, 'xx..'],
    ['*zz*', 5, '.....'],
    ['a*d', 5, 'x...x'],
    ['1a1', 3, '.x.'],
    ['@#?', 3, '...'],
    // A ] first in a set, behind ! or ^ too, is one of its bytes.
    ['[]a]?b', 3, '..x'],
    ['[!]a]?b', 3, '..x'],
    ['[^]]b', 2, '.x'],
    ['x[!]]', 2, 'x.'],
    // A character of the pattern is as many places as its UTF-8 bytes.
    ['éb', 3, '..x'],
    ['a*éb', 6, 'x....x'],
    ['\u{1f600}a', 5, '....x'],
  ]) {
    assert.equal(knownOf(pattern, n).map((k) => (k ? 'x' : '.')).join(''), known, pattern);
  }
  assert.equal(positionsOf('x'.repeat(21)).length, 21);
  assert.equal(positionsOf('[ABC]??').length, 3);
  assert.equal(positionsOf('[!]]??').length, 3);
  assert.equal(positionsOf('é'.repeat(11)).length, 22);
});
