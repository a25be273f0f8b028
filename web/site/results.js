// The words of a search as the program wrote them: one a line, each line
// ended by LF, shortest first. Counted and grouped on the bytes, so that an
// answer of any size is counted right; a word is decoded only when shown.
const LF = 0x0a;

// The groups of out: { length, start, count } for each run of lines of
// one length, in order. The program writes the shortest lines first: a
// line of n bytes has its LF at byte n, and a longer one a byte of its
// word there, so each line costs one test.
export function groupsOf(out) {
  const groups = [];
  const end = out.length;
  let at = 0;
  for (;;) {
    const first = out.indexOf(LF, at);
    if (first < 0) return groups; // a last line without its end is no word
    const length = first - at;
    const stride = length + 1;
    let next = first + stride; // where the next line of that length ends
    while (next < end && out[next] === LF) next += stride;
    const count = (next - first) / stride;
    groups.push({ length, start: at, count });
    at += count * stride;
  }
}

// The bytes of word i of group.
export const wordOf = (out, group, i) => {
  const from = group.start + i * (group.length + 1);
  return out.subarray(from, from + group.length);
};

// Word indexes of group in A–Z order of their bytes (which is the order of
// the characters in UTF-8).
export function sortedOf(out, group) {
  const order = Array.from({ length: group.count }, (_, i) => i);
  const key = (i) => wordOf(out, group, i);
  return order.sort((a, b) => {
    const x = key(a);
    const y = key(b);
    for (let k = 0; k < x.length; ++k) if (x[k] !== y[k]) return x[k] - y[k];
    return a - b;
  });
}

// A word's bytes as pieces of text: { text } for each run that is UTF-8,
// { byte } for each byte that is not, so that a page can show it as such.
const decoder = new TextDecoder('utf-8', { fatal: true });
const loose = new TextDecoder('utf-8');
export function piecesOf(bytes) {
  try {
    return [{ text: decoder.decode(bytes) }];
  } catch {
    // Whole code points, and each byte that begins none on its own.
  }
  const pieces = [];
  let run = 0;
  let i = 0;
  const flush = (to) => {
    if (to > run) pieces.push({ text: loose.decode(bytes.subarray(run, to)) });
  };
  while (i < bytes.length) {
    const n = sequenceLength(bytes, i);
    if (n > 0) {
      i += n;
      continue;
    }
    flush(i);
    pieces.push({ byte: bytes[i] });
    run = ++i;
  }
  flush(i);
  return pieces;
}

// The length of the well-formed UTF-8 sequence at i, or 0.
function sequenceLength(b, i) {
  const c = b[i];
  if (c < 0x80) return 1;
  const cont = (k) => i + k < b.length && (b[i + k] & 0xc0) === 0x80;
  if (c >= 0xc2 && c <= 0xdf) return cont(1) ? 2 : 0;
  if (c >= 0xe0 && c <= 0xef) {
    const lo = c === 0xe0 ? 0xa0 : 0x80;
    const hi = c === 0xed ? 0x9f : 0xbf;
    return i + 1 < b.length && b[i + 1] >= lo && b[i + 1] <= hi && cont(2) ? 3 : 0;
  }
  if (c >= 0xf0 && c <= 0xf4) {
    const lo = c === 0xf0 ? 0x90 : 0x80;
    const hi = c === 0xf4 ? 0x8f : 0xbf;
    return i + 1 < b.length && b[i + 1] >= lo && b[i + 1] <= hi && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

// Which bytes of a word of length n the pattern gives as letters: the
// positions before its first * counted from the start, those after its
// last * from the end. For showing only; the program decides what fits.
export function knownOf(pattern, n) {
  const positions = positionsOf(pattern);
  const star = positions.includes('*');
  const known = new Array(n).fill(false);
  const first = positions.indexOf('*');
  const head = star ? positions.slice(0, first) : positions;
  head.forEach((p, i) => i < n && p && (known[i] = true));
  if (star) {
    const tail = positions.slice(positions.lastIndexOf('*') + 1);
    tail.forEach((p, i) => {
      const at = n - tail.length + i;
      if (p && at >= head.length) known[at] = true;
    });
  }
  return known;
}

// The pattern's positions, as shown, one for each byte of a word: the
// letter a position gives, '*', or null for one the search fills in.
export function positionsOf(pattern) {
  const positions = [];
  for (let i = 0; i < pattern.length; ++i) {
    const c = pattern[i];
    if (c === '*') {
      positions.push('*');
    } else if (c === '[') {
      // A ] first in the set, behind ! or ^ too, is one of its bytes.
      const first = pattern[i + 1] === '!' || pattern[i + 1] === '^' ? i + 2 : i + 1;
      const close = pattern.indexOf(']', first + 1);
      i = close < 0 ? pattern.length : close;
      positions.push(null);
    } else if (c < '\x80') {
      positions.push(/[A-Za-z]/.test(c) ? c : null);
    } else {
      // A character of more bytes than one is a place for each byte.
      const code = pattern.codePointAt(i);
      if (code > 0xffff) ++i;
      for (let n = code < 0x800 ? 2 : code < 0x10000 ? 3 : 4; n > 0; --n) positions.push(null);
    }
  }
  return positions;
}
