// Holds a copyright file against the inputs the bundles were made from, and says each bundled
// package it leaves out.
//   node pages/check-copyright.mjs <copyright> <bundled-inputs.json>
import { readFileSync } from 'node:fs';
import { missingLicences } from './copyright.mjs';

const [copyright, inputs] = process.argv.slice(2);
const missing = missingLicences(readFileSync(copyright, 'utf8'), JSON.parse(readFileSync(inputs, 'utf8')));
for (const m of missing) console.error(`copyright file: ${m}`);
if (missing.length) process.exit(1);
console.log(`copyright file names every bundled package (${copyright})`);
