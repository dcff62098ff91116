// Fails (exit status 1) when a built script is not plain ES5: the window of
// the Windows build may host an engine that knows nothing newer.
'use strict'
const fs = require('fs')
const path = require('path')
const acorn = require('acorn')

function scripts(dir) {
  let out = []
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name)
    if (e.isDirectory()) out = out.concat(scripts(p))
    else if (e.name.endsWith('.js')) out.push(p)
  }
  return out
}

const dir = path.resolve(process.env.LOTVANE_FRONTEND_OUT || process.argv[2] || 'dist')
const files = scripts(dir)
let bad = 0
for (const f of files) {
  try {
    acorn.parse(fs.readFileSync(f, 'utf8'), { ecmaVersion: 5, sourceType: 'script' })
  } catch (e) {
    bad++
    console.error(`check-es5: ${path.relative(dir, f)}: ${e.message}`)
  }
}
if (files.length === 0) {
  console.error(`check-es5: no scripts under ${dir}`)
  process.exit(1)
}
if (bad) process.exit(1)
console.log(`check-es5: ${files.length} scripts are ES5`)
