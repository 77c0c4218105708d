// ValidateBom.js: checks a CycloneDX 1.5 JSON bill of materials against the schema that the
// CycloneDX project publishes in its @cyclonedx/cyclonedx-library package, never a copy of
// ours. Prints each error. Usage: node ValidateBom.js NODE_MODULES BOM.json
const [modules, bomFile] = process.argv.slice(2);
const Ajv = require(`${modules}/ajv`);
const addFormats = require(`${modules}/ajv-formats`);
const schemas = `${modules}/@cyclonedx/cyclonedx-library/res/schema`;
const ajv = new Ajv({strict: false, allErrors: true});
addFormats(ajv);
// Formats that ajv-formats lacks: taken as they come.
ajv.addFormat('iri-reference', true).addFormat('idn-email', true);
// The schema names the two it builds on by their file names, beside its own address.
for (const name of ['spdx.SNAPSHOT.schema.json', 'jsf-0.82.SNAPSHOT.schema.json']) {
  const schema = {...require(`${schemas}/${name}`)};
  delete schema.$id;
  ajv.addSchema(schema, `http://cyclonedx.org/schema/${name}`);
}
const validate = ajv.compile(require(`${schemas}/bom-1.5.SNAPSHOT.schema.json`));
if (!validate(JSON.parse(require('fs').readFileSync(bomFile, 'utf8')))) {
  for (const error of validate.errors) console.log(`${error.instancePath} ${error.message}`);
  process.exit(1);
}
