// ReadPurls.js: reads every package URL of a CycloneDX bill of materials back with
// packageurl-js, the purl project's own JavaScript implementation: each must parse to its
// package's own name (the Debian package its description names, or for one of ours its name)
// and its component's version, and name and version must be in the form package-url's own
// rules give, every character but A-Z a-z 0-9 . - _ ~ and ':' percent-encoded.
// Prints each that does not. Usage: node ReadPurls.js NODE_MODULES BOM.json
const [modules, bomFile] = process.argv.slice(2);
const {PackageURL} = require(`${modules}/packageurl-js`);
const bom = JSON.parse(require('fs').readFileSync(bomFile, 'utf8'));
const encoded = /^([A-Za-z0-9.\-_~:]|%[0-9A-F]{2})+$/;
let faults = 0, read = 0;
for (const component of bom.components.flatMap((p) => [p, ...(p.components || [])])) {
  if (!component.purl) continue;
  read++;
  const fault = (why) => { console.log(`${component.purl}: ${why}`); faults++; };
  let parsed;
  try {
    parsed = PackageURL.fromString(component.purl);
  } catch (error) {
    fault(`does not parse: ${error.message}`);
    continue;
  }
  const debian = /\(Debian package ([^)]+)\)$/.exec(component.description || '');
  const name = debian ? debian[1] : component.name.toLowerCase().replace(/ /g, '-');
  if (parsed.name !== name || parsed.version !== component.version) {
    fault(`reads as ${parsed.name} ${parsed.version}, not ${name} ${component.version}`);
  }
  const [, nameAndVersion] = component.purl.split('?')[0].match(/^pkg:[^/]+\/(?:[^/]+\/)?(.*)$/);
  for (const part of nameAndVersion.split('@')) {
    const kept = (part.match(/%[0-9A-F]{2}/g) || [])
        .map((code) => String.fromCharCode(parseInt(code.slice(1), 16)))
        .filter((c) => /[A-Za-z0-9.\-_~:]/.test(c));
    if (!encoded.test(part) || kept.length) fault(`"${part}" is not encoded as the rules give`);
  }
}
if (read === 0) { console.log('no package URL'); faults++; }
process.exit(faults ? 1 : 0);
