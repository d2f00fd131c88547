// SPDX-License-Identifier: MIT
// Names every file of the site with its version, so that no cache between the host and the
// visitor can answer with another build's file: each address the page uses carries the first
// digits of the file's SHA-256 ("page.js?v=…", which any static host serves as page.js).
// Writes, into the site folder, from the page's sources:
//   manifest.webmanifest  its icons at their versions;
//   index.html            its scripts, style, icons and manifest at their versions, and in its
//                         kelmori-files the versioned address of every file, for page.js;
//   service_worker.js     the build (a hash of every file) and each file's version, which the
//                         worker keeps and checks what it fetches against.
// Usage: node version_site.mjs SITE_DIR PAGE_SOURCE_DIR FILE...   (FILE: the site's other files,
// already in SITE_DIR)
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [siteDir, sourceDir, ...files] = process.argv.slice(2);
if (!siteDir || !sourceDir || files.length === 0) {
  console.error('usage: node version_site.mjs SITE_DIR PAGE_SOURCE_DIR FILE...');
  process.exit(2);
}

const digest = bytes => createHash('sha256').update(bytes).digest('hex').slice(0, 16);
const versions = {};
for (const file of files) versions[file] = digest(readFileSync(join(siteDir, file)));
const address = file => `${file}?v=${versions[file]}`;

// Every quoted name of a file of the site in `text` (an attribute's value, a JSON string)
// becomes its address.
function withVersions(text) {
  return text.replace(/"([\w.-]+)"/g, (whole, name) => (name in versions ? `"${address(name)}"` : whole));
}

function write(name, text) {
  writeFileSync(join(siteDir, name), text);
  versions[name] = digest(Buffer.from(text));
}

write('manifest.webmanifest', withVersions(readFileSync(join(sourceDir, 'manifest.webmanifest'), 'utf8')));

const page = withVersions(readFileSync(join(sourceDir, 'index.html'), 'utf8'));
const table = Object.keys(versions).sort().map(address).join(' ');
const marked = page.replace('<meta name="kelmori-files" content="">',
                            `<meta name="kelmori-files" content="${table}">`);
if (marked === page) throw new Error('index.html has no empty <meta name="kelmori-files">');
writeFileSync(join(siteDir, 'index.html'), marked);
// The page itself is kept as the folder's address, "./".
const kept = { './': digest(Buffer.from(marked)), ...versions };
const build = digest(Buffer.from(JSON.stringify(kept)));

const worker = readFileSync(join(sourceDir, 'service_worker.js.in'), 'utf8')
                   .replace('@SITE_BUILD@', build)
                   .replace('@SITE_FILES@', JSON.stringify(kept, null, 2));
writeFileSync(join(siteDir, 'service_worker.js'), worker);
