// The decoders and encoders judged by text-encoding 0.7.0, the Encoding Standard's
// algorithms written in JavaScript, run on the same index files as ours:
//   node encoding_judge.js PACKAGE_DIRECTORY TOOL INDEX_DIRECTORY
// Pages: every byte of every single-byte encoding; every pair of bytes,
// gb18030's four-byte edges and random pages of good, cut and bad
// sequences (escapes switching in ISO-2022-JP) in each multi-byte one, and
// every prefix of some of them, so that a page ends inside each kind of
// sequence. The tool decodes each page whole and in chunks of 1 to 7 bytes.
// Then the encoders, code point by code point (below).
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

const [packageDirectory, tool, indexDirectory] = process.argv.slice(2);

const { textEncoding, indexes } = require('./text_encoding.js')(packageDirectory, indexDirectory);

let seed = 0x2545F491;
function random(n) {  // xorshift32: the same pages on every run
  seed ^= seed << 13; seed >>>= 0;
  seed ^= seed >>> 17;
  seed ^= seed << 5; seed >>>= 0;
  return seed % n;
}
function pick(array) { return array[random(array.length)]; }

const cases = [];  // [label, bytes]
function add(label, bytes) { cases.push([label, Buffer.from(bytes)]); }

const encodings = JSON.parse(fs.readFileSync(path.join(indexDirectory, 'encodings.json'), 'utf8'));
const singleByte = encodings.find(g => g.heading === 'Legacy single-byte encodings').encodings.map(e => e.name);
singleByte.push('x-user-defined');
for (const name of singleByte) {
  const all = [];
  for (let b = 0; b < 256; ++b) all.push(b);
  add(name, all);
  for (let n = 0; n < 20; ++n) add(name, Array.from({ length: 1 + random(40) }, () => random(256)));
}

// A good sequence of each multi-byte encoding, from a random pointer.
const good = {
  'gbk': () => gbPair(random(23940)),
  'gb18030': () => random(2) ? gbPair(random(23940)) : gbFour(random(3) ? random(39420) : 189000 + random(1048576)),
  'big5': () => { const p = random(19782), t = p % 157; return [Math.floor(p / 157) + 0x81, t + (t < 0x3F ? 0x40 : 0x62)]; },
  'euc-jp': () => [
    () => { const p = random(8836); return [Math.floor(p / 94) + 0xA1, p % 94 + 0xA1]; },
    () => [0x8E, 0xA1 + random(63)],
    () => { const p = random(8836); return [0x8F, Math.floor(p / 94) + 0xA1, p % 94 + 0xA1]; },
  ][random(3)](),
  'shift_jis': () => {
    if (random(4) === 0) return [0xA1 + random(63)];
    const p = random(11280), lead = Math.floor(p / 188), t = p % 188;
    return [lead + (lead < 0x1F ? 0x81 : 0xC1), t + (t < 0x3F ? 0x40 : 0x41)];
  },
  'euc-kr': () => { const p = random(23750); return [Math.floor(p / 190) + 0x81, p % 190 + 0x41]; },
  'iso-2022-jp': () => pick([
    [0x1B, 0x28, 0x42], [0x1B, 0x28, 0x4A], [0x1B, 0x28, 0x49], [0x1B, 0x24, 0x40], [0x1B, 0x24, 0x42],
    [0x1B, 0x28, 0x41], [0x1B, 0x24, 0x41], [0x1B, 0x24], [0x1B, 0x28], [0x1B], [0x1B, 0x1B],
    [0x21 + random(94), 0x21 + random(94)], [0x21 + random(63)], [0x5C], [0x7E], [0x0E], [0x0F],
  ]),
  'utf-8': () => random(2) ? [...Buffer.from(String.fromCodePoint(randomScalar()))] : pick([
    [0xC0, 0x80], [0xC1, 0xBF], [0xE0, 0x80, 0x80], [0xE0, 0x9F, 0xBF], [0xED, 0xA0, 0x80], [0xED, 0xBF, 0xBF],
    [0xF0, 0x80, 0x80, 0x80], [0xF0, 0x8F, 0xBF, 0xBF], [0xF4, 0x90, 0x80, 0x80], [0xF5, 0x80, 0x80, 0x80],
    [0xEF, 0xBB, 0xBF], [0xF4, 0x8F, 0xBF, 0xBF], [0xFE], [0xFF],
  ]),
  'utf-16be': () => utf16(true),
  'utf-16le': () => utf16(false),
};
function gbPair(p) { const t = p % 190; return [Math.floor(p / 190) + 0x81, t + (t < 0x3F ? 0x40 : 0x41)]; }
function gbFour(p) {
  const b4 = p % 10, b3 = Math.floor(p / 10) % 126, b2 = Math.floor(p / 1260) % 10, b1 = Math.floor(p / 12600);
  return [b1 + 0x81, b2 + 0x30, b3 + 0x81, b4 + 0x30];
}
function randomScalar() {
  for (;;) {
    const c = pick([0x80, 0x800, 0x10000, 0x110000]);
    const cp = random(c);
    if (cp < 0xD800 || cp > 0xDFFF) return cp;
  }
}
function utf16(bigEndian) {
  const unit = pick([random(0x10000), 0xD800 + random(0x400), 0xDC00 + random(0x400), 0xFEFF, 0x0041]);
  return bigEndian ? [unit >> 8, unit & 0xFF] : [unit & 0xFF, unit >> 8];
}

const multiByte = Object.keys(good);
for (const name of multiByte) {
  // Every pair of bytes, each lead's pairs in a page, run together and apart.
  for (let lead = 0; lead < 256; ++lead) {
    const together = [], apart = [];
    for (let t = 0; t < 256; ++t) {
      together.push(lead, t);
      apart.push(lead, t, 0x20);
    }
    add(name, together);
    add(name, apart);
  }
  // Random pages: good sequences, good ones cut short, bad bytes.
  for (let n = 0; n < 3000; ++n) {
    const page = [];
    for (let pieces = 1 + random(24); pieces > 0; --pieces) {
      const kind = random(10);
      if (kind < 5) page.push(...good[name]());
      else if (kind < 7) { const s = good[name](); page.push(...s.slice(0, Math.max(1, random(s.length)))); }
      else if (kind < 9) page.push(random(0x80));
      else page.push(random(256));
    }
    add(name, page);
    if (n < 300) for (let cut = 1; cut < page.length; ++cut) add(name, page.slice(0, cut));
  }
}
// gb18030's four-byte sequences at the edges of its ranges.
for (const b1 of [0x81, 0x82, 0x84, 0x85, 0x8F, 0x90, 0xE3, 0xE4, 0xFD, 0xFE]) {
  const page = [];
  for (let b2 = 0x2F; b2 <= 0x3A; ++b2)
    for (const b3 of [0x30, 0x39, 0x80, 0x81, 0x82, 0xA4, 0xA5, 0xFE, 0xFF])
      for (const b4 of [0x2F, 0x30, 0x35, 0x39, 0x3A, 0x41, 0x81]) page.push(b1, b2, b3, b4);
  add('gb18030', page);
  add('gbk', page);
}
// EUC-JP's three-byte sequences, every second and third byte.
for (let b2 = 0x80; b2 < 0x100; ++b2) {
  const page = [];
  for (let b3 = 0; b3 < 256; ++b3) page.push(0x8F, b2, b3);
  add('euc-jp', page);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'encoding-judge-'));
const casesFile = path.join(work, 'cases'), resultsFile = path.join(work, 'results');
const parts = [];
for (const [label, bytes] of cases) {
  const size = Buffer.alloc(4);
  size.writeUInt32LE(bytes.length);
  parts.push(Buffer.from([label.length]), Buffer.from(label, 'latin1'), size, bytes);
}
fs.writeFileSync(casesFile, Buffer.concat(parts));
let toolFailed = false;
try {
  execFileSync(tool, [casesFile, resultsFile], { stdio: 'inherit' });
} catch (e) {
  toolFailed = true;
}
const results = fs.readFileSync(resultsFile);
fs.rmSync(work, { recursive: true, force: true });

const hex = b => [...b].map(x => x.toString(16).padStart(2, '0')).join(' ');
let at = 0, differ = 0;
const pages = {}, differing = {};
for (const [label, bytes] of cases) {
  const length = results.readUInt32LE(at);
  const ours = results.subarray(at + 4, at + 4 + length);
  at += 4 + length;
  const theirs = Buffer.from(new textEncoding.TextDecoder(label, { ignoreBOM: true }).decode(bytes), 'utf8');
  pages[label] = (pages[label] || 0) + 1;
  if (!ours.equals(theirs)) {
    differ++;
    if ((differing[label] = (differing[label] || 0) + 1) <= 3) {
      let first = 0;
      while (first < ours.length && ours[first] === theirs[first]) ++first;
      const from = Math.max(0, first - 12);
      console.log(`${label}: page ${hex(bytes.subarray(0, 48))}${bytes.length > 48 ? ' ...' : ''}`);
      console.log(`  from byte ${from} of the UTF-8: ours    ${hex(ours.subarray(from, from + 36))}`);
      console.log(`  from byte ${from} of the UTF-8: judge's ${hex(theirs.subarray(from, from + 36))}`);
    }
  }
}
for (const [label, n] of Object.entries(pages))
  console.log(`${label}: ${n} pages${differing[label] ? `, ${differing[label]} decoded otherwise` : ''}`);
console.log(`${cases.length} pages, ${differ} decoded otherwise than the judge decodes them`);

// The encoders: each code point of the encoding's indexes, the ASCII and
// Latin-1 ones, the edges of the encoders' rules and random scalar values,
// each alone, as a query of one character.
const encodeIndexes = {
  'gbk': ['gb18030'], 'gb18030': ['gb18030'], 'big5': ['big5'], 'euc-jp': ['jis0208', 'jis0212'],
  'iso-2022-jp': ['jis0208'], 'shift_jis': ['jis0208'], 'euc-kr': ['euc-kr'],
};
for (const name of singleByte) encodeIndexes[name] = name === 'x-user-defined' ? [] : [name.toLowerCase()];
// The standard's encoders write these since the package's code was written:
// gb18030's former private-use code points in the two bytes that stood for
// them, and ISO-2022-JP's half-width katakana as their full-width forms.
// Encoder.Edges and the round trips of every pointer test them.
const newer = {
  'gb18030': c => (c >= 0xE78D && c <= 0xE796) || [0xE81E, 0xE826, 0xE82B, 0xE82C, 0xE832, 0xE843, 0xE854, 0xE864].includes(c),
  'iso-2022-jp': c => c >= 0xFF61 && c <= 0xFF9F,
};
newer['gbk'] = newer['gb18030'];
const edges = [0x0E, 0x0F, 0x1B, 0x5C, 0x7E, 0x80, 0xA5, 0x203E, 0x2212, 0x20AC, 0xE5E5, 0xE7C7, 0xF780, 0xF7FF,
               0xFFFD, 0xFFFF, 0x10000, 0x10FFFF, 0x2550, 0x255E, 0x2561, 0x256A, 0x5341, 0x5345, 0x00CA];
let encodeDiffer = 0, encoded = 0;
for (const [label, names] of Object.entries(encodeIndexes)) {
  const set = new Set(edges);
  for (let c = 0; c < 0x100; ++c) set.add(c);
  for (const name of names) for (const c of indexes[name]) if (c !== null) set.add(c);
  for (let n = 0; n < 2000; ++n) set.add(randomScalar());
  const codePoints = [...set].filter(c => !(newer[label] && newer[label](c)));
  const ours = execFileSync(tool, ['--encode', label], { input: codePoints.map(c => c.toString(16)).join('\n') + '\n' })
      .toString().split('\n');
  codePoints.forEach((c, i) => {
    let theirs;
    try {
      const bytes = new textEncoding.TextEncoder(label, { NONSTANDARD_allowLegacyEncoding: true })
          .encode(String.fromCodePoint(c));
      theirs = Buffer.from(bytes).toString('hex');
    } catch (e) {
      theirs = `&#${/The code point (\d+) could not/.exec(e.message)[1]};`;
    }
    ++encoded;
    if (ours[i] !== theirs && encodeDiffer++ < 10)
      console.log(`${label}: U+${c.toString(16).toUpperCase()} ours ${ours[i]}, judge's ${theirs}`);
  });
}
console.log(`${encoded} code points encoded, ${encodeDiffer} otherwise than the judge encodes them`);
process.exit(differ === 0 && encodeDiffer === 0 && !toolFailed ? 0 : 1);
