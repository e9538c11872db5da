// The page: judges each dropped or chosen file, shows it, converts it and
// hands the result back as a download.  Files are read with the File API and
// converted by the WebAssembly module embedded in this script; nothing is
// sent anywhere (the page's Content-Security-Policy forbids connections).
import wasmBase64 from '../../dist/tkv.wasm';
import { base64Bytes } from '../../src/wasm.js';
import { initTkv, detect, convertWithRecord, decode, encodings, typeName, lookupType, TkvError } from '../../src/core.js';

const PREVIEW_BYTES = 64 * 1024;
const PREVIEW_CHARS = 12000;
const PREVIEW_LINES = 200;

// Tells missing.js that this script is here.
document.body.dataset.script = 'loaded';

const $ = (id) => document.getElementById(id);
const status = $('status');
const list = $('list');
const target = $('target');
const convertAll = $('convert-all');
const cards = [];

function setStatus(text, isError = false) {
  status.textContent = text;
  status.classList.toggle('error', isError);
}

function formatSize(n) {
  if (n < 1024) return `${n} bytes`;
  if (n < 1024 * 1024) return `${(n / 1024).toFixed(1)} KiB`;
  return `${(n / 1024 / 1024).toFixed(1)} MiB`;
}

function fillTypes(select, selected) {
  for (const e of encodings) {
    const option = new Option(e.shortNames.length ? `${e.name} (${e.shortNames.join(', ')})` : e.name, String(e.type));
    option.selected = e.type === selected;
    select.append(option);
  }
}

const EOL_MARKS = { '\r\n': '␍␊', '\n': '↵', '\r': '␍' };

// The first lines of the text, with a visible mark for each line ending.
function renderPreview(pre, text) {
  pre.replaceChildren();
  const head = text.slice(0, PREVIEW_CHARS);
  const parts = head.split(/(\r\n|\n|\r)/);
  let lines = 0;
  for (let i = 0; i < parts.length && lines < PREVIEW_LINES; i += 2) {
    pre.append(parts[i]);
    if (i + 1 < parts.length) {
      const eol = document.createElement('span');
      eol.className = 'eol';
      eol.textContent = EOL_MARKS[parts[i + 1]];
      pre.append(eol, '\n');
      lines++;
    }
  }
  if (text.length > head.length || lines >= PREVIEW_LINES) pre.append('\n…');
}

// The beginning of the text as a string: only the first bytes are decoded,
// read as the type shown; a character cut at their end is left out.
function previewText(bytes, from) {
  if (bytes.length <= PREVIEW_BYTES) return decode(bytes, { from });
  try {
    return decode(bytes.subarray(0, PREVIEW_BYTES), { from });
  } catch (e) {
    if (e instanceof TkvError && e.code === 'EUEXPEOD') return utf16le.decode(e.output);
    throw e;
  }
}
const utf16le = new TextDecoder('utf-16le');

function outputName(name, type) {
  const dot = name.lastIndexOf('.');
  const suffix = typeName(type);
  return dot > 0 ? `${name.slice(0, dot)}.${suffix}${name.slice(dot)}` : `${name}.${suffix}`;
}

function download(bytes, name) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  a.textContent = name;
  a.click();
  // The link stays in the card for a second download; the object URL lives
  // as long as the page.
  return a;
}

function readOptions() {
  return {
    to: Number(target.value),
    lineEndings: $('endings').value,
    widenKatakana: $('widen').checked,
    compose: $('compose').checked,
    errors: $('ignore').checked ? 'ignore' : 'replace',
  };
}

function describeEncoding(judged) {
  if (judged.type === 0) return 'empty';
  if (judged.type >= 64) return `undecided: ${judged.candidates.join(' or ')}`;
  return judged.name;
}

function describeEndings(judged) {
  if (judged.lineEndings === null) return 'unknown until the encoding is chosen';
  if (judged.lineEndings.length === 0) return 'none';
  return judged.lineEndings.join(' + ') + (judged.lineEndings.length > 1 ? ' (mixed)' : '');
}

async function addFile(file) {
  const node = $('file-card').content.firstElementChild.cloneNode(true);
  const bytes = new Uint8Array(await file.arrayBuffer());
  const judged = detect(bytes);
  const readAs = node.querySelector('.read-as');
  // An undecided text is shown read as its first candidate; the reader can
  // choose another.
  const initial = judged.type >= 64 ? lookupType(judged.candidates[0]) : judged.type || 20;
  fillTypes(readAs, initial === 1 ? 6 : initial);
  node.querySelector('.name').textContent = file.name;
  node.querySelector('.size').textContent = formatSize(bytes.length);
  const encoding = node.querySelector('.encoding');
  encoding.textContent = describeEncoding(judged);
  encoding.classList.toggle('undecided', judged.type >= 64);
  node.querySelector('.endings').textContent = describeEndings(judged);
  const pre = node.querySelector('.preview');
  const result = node.querySelector('.result');

  const card = { file, bytes, judged, node };
  const fromType = () => Number(readAs.value);
  // A judged text is converted as judged (like the tool); a choice made in
  // "Read as" forces that type.
  const chosen = () => judged.type >= 64 || judged.type === 0 || fromType() !== (judged.type === 1 ? 6 : judged.type);
  const showPreview = () => {
    try {
      renderPreview(pre, previewText(bytes, fromType()));
    } catch (e) {
      pre.textContent = e instanceof TkvError ? `(cannot be shown: ${e.message})` : String(e);
    }
  };
  readAs.addEventListener('change', showPreview);
  showPreview();

  card.convert = () => {
    const options = readOptions();
    if (chosen()) options.from = fromType();
    result.className = 'result';
    try {
      const r = convertWithRecord(bytes, options);
      const name = outputName(file.name, options.to);
      const link = download(r.output, name);
      const parts = [`${typeName(r.type)} → ${typeName(options.to)}, ${formatSize(r.output.length)}`];
      if (r.record.count > 0) {
        parts.push(
          `${r.record.count} character${r.record.count > 1 ? 's' : ''} could not be converted` +
            ` (${options.errors === 'ignore' ? 'left out' : 'written as ?'}; the first at byte ${r.record.firstIndex})`,
        );
        result.classList.add('warn');
      }
      result.replaceChildren(parts.join('; ') + ' — ', link);
      result.dataset.state = 'done';
    } catch (e) {
      result.classList.add('error');
      result.textContent = e instanceof TkvError ? e.message.replace(/^tkv: /, '') : String(e);
      result.dataset.state = 'failed';
    }
  };
  node.querySelector('.convert').addEventListener('click', card.convert);
  cards.push(card);
  list.append(node);
}

const ready = initTkv(base64Bytes(wasmBase64));

async function addFiles(files) {
  await ready;
  for (const file of files) {
    try {
      await addFile(file);
    } catch (e) {
      setStatus(`${file.name}: ${e.message}`, true);
      return;
    }
  }
  convertAll.disabled = cards.length === 0;
  setStatus(`${cards.length} file${cards.length === 1 ? '' : 's'}. Choose the target and convert.`);
}

function wireUp() {
  $('files').addEventListener('change', (e) => {
    addFiles([...e.target.files]);
    e.target.value = '';
  });
  const drop = $('drop');
  drop.addEventListener('dragover', (e) => {
    e.preventDefault();
    drop.classList.add('over');
  });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    addFiles([...e.dataTransfer.files]);
  });
  // Files dropped beside the zone are not opened by the browser instead.
  window.addEventListener('dragover', (e) => e.preventDefault());
  window.addEventListener('drop', (e) => e.preventDefault());
  convertAll.addEventListener('click', () => cards.forEach((c) => c.convert()));
}

wireUp();
ready.then(
  () => {
    fillTypes(target, 20); // the names come from the module's registry
    document.body.dataset.ready = 'true';
    setStatus('Ready. Drop or choose files.');
  },
  (e) => setStatus(`The converter could not be loaded: ${e.message}`, true),
);
