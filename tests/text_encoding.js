// The text-encoding package 0.7.0, the Encoding Standard's algorithms in
// JavaScript, loaded to judge ours: with the standard's index files and
// the corrections below.
//   const { textEncoding, indexes } = require('./text_encoding.js')(PACKAGE_DIRECTORY, INDEX_DIRECTORY);
'use strict';
const fs = require('fs');
const path = require('path');

module.exports = function loadTextEncoding(packageDirectory, indexDirectory) {
  // The package's indexes are of 2017; the judge reads the ones our tables
  // come from, so that it judges the algorithms. Its code runs with those
  // indexes as its global object, as in a browser that loaded both files.
  function readIndex(name) {
    const index = [];
    for (const line of fs.readFileSync(path.join(indexDirectory, `index-${name}.txt`), 'utf8').split('\n')) {
      if (line.trim() === '' || line[0] === '#') continue;
      const fields = line.split('\t');
      if (name === 'gb18030-ranges') index.push([Number(fields[0]), parseInt(fields[1], 16)]);
      else index[Number(fields[0])] = parseInt(fields[1], 16);
    }
    // A single-byte index has a place for each of the 128 bytes, null where
    // the byte is none.
    const length = /^(ibm|iso-8859|koi|mac|windows|x-mac)/.test(name) ? 128 : index.length;
    for (let i = 0; i < length; ++i) if (index[i] === undefined) index[i] = null;
    return index;
  }
  const indexes = {};
  for (const file of fs.readdirSync(indexDirectory)) {
    const match = /^index-(.*)\.txt$/.exec(file);
    if (match) indexes[match[1]] = readIndex(match[1]);
  }
  indexes['iso-8859-8-i'] = indexes['iso-8859-8'];

  // Where the package's code departs from the standard's decoders and
  // encoders, put right before it runs; each must be found exactly once.
  const corrections = [
    // EUC-JP hands back to the stream only an ASCII byte after a lead
    // (whatwg/encoding#103); 0.7.0 still has the text before it.
    ['if (!inRange(bite, 0xA1, 0xFE))\n          stream.prepend(bite);',
     'if (code_point === null && isASCIIByte(bite))\n          stream.prepend(bite);'],
    // EUC-KR hands back an ASCII byte whenever the pair is no character,
    // not only when it forms no pointer.
    ['if (pointer === null && isASCIIByte(bite))\n          stream.prepend(bite);',
     'if (code_point === null && isASCIIByte(bite))\n          stream.prepend(bite);'],
    // An ISO-2022-JP escape sets the output state too.
    ['iso2022jp_decoder_state = iso2022jp_decoder_state = state;',
     'iso2022jp_decoder_state = iso2022jp_decoder_output_state = state;'],
    // The Shift_JIS encoder's search says -1, not null, for a code point
    // the index lacks.
    ['    return index_.indexOf(code_point);\n  }\n  var shift_jis_index;',
     '    return indexPointerFor(code_point, index_);\n  }\n  var shift_jis_index;'],
  ];
  let source = fs.readFileSync(path.join(packageDirectory, 'node_modules', 'text-encoding', 'lib', 'encoding.js'), 'utf8');
  for (const [from, to] of corrections) {
    if (source.split(from).length !== 2) {
      console.log(`text-encoding's code is not 0.7.0's: no single ${JSON.stringify(from)}`);
      throw new Error('text-encoding is not 0.7.0');
    }
    source = source.replace(from, to);
  }
  const textEncoding = { 'encoding-indexes': indexes };
  new Function('module', source).call(textEncoding, undefined);
  return { textEncoding, indexes };
};
