// Fails (exit status 1) when the built stylesheet - ours, Element UI's theme,
// Swiper's and Font Awesome's, as the page gets them - declares what IE 11
// (the Windows window's engine) does not know and would drop without a
// fallback: `gap` (row-/column-/grid-gap) in any layout, CSS variables
// (a `--name` property or a `var(--` value) and `position: sticky`.
// Our own sources are checked by stylelint (.stylelintrc.js); this catches
// what a library brings and what the build makes of it.
//   node build/check-css.js [dist-dir]   (default: $LOTVANE_FRONTEND_OUT or dist)
'use strict'
const fs = require('fs')
const path = require('path')
const postcss = require('postcss')

function sheets(dir) {
  let out = []
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name)
    if (e.isDirectory()) out = out.concat(sheets(p))
    else if (e.name.endsWith('.css')) out.push(p)
  }
  return out
}

// The reason a declaration is refused, or null.
function finding(decl) {
  const prop = decl.prop.toLowerCase()
  const value = decl.value.toLowerCase()
  if (/^(row-|column-|grid-|grid-row-|grid-column-)?gap$/.test(prop)) return '`' + prop + '` (gap in a layout)'
  if (prop.startsWith('--')) return 'CSS variable `' + decl.prop + '`'
  if (value.includes('var(--')) return 'CSS variable in `' + decl.prop + ': ' + decl.value + '`'
  if (prop === 'position' && /(^|-)sticky\b/.test(value)) return '`position: ' + decl.value + '`'
  return null
}

function check(file, rel) {
  const found = []
  const root = postcss.parse(fs.readFileSync(file, 'utf8'), { from: file })
  root.walkDecls((decl) => {
    const why = finding(decl)
    if (!why) return
    const sel = decl.parent && decl.parent.selector ? decl.parent.selector : '(at-rule)'
    found.push(`check-css: ${rel}: ${why} in ${sel.slice(0, 80)}`)
  })
  return found
}

if (require.main === module) {
  const dir = path.resolve(process.env.LOTVANE_FRONTEND_OUT || process.argv[2] || 'dist')
  const files = fs.existsSync(dir) ? sheets(dir) : []
  if (files.length === 0) {
    console.error(`check-css: no stylesheets under ${dir}`)
    process.exit(1)
  }
  let found = []
  for (const f of files) found = found.concat(check(f, path.relative(dir, f)))
  for (const line of found) console.error(line)
  if (found.length) process.exit(1)
  console.log(`check-css: ${files.length} stylesheets without gap, CSS variables or sticky`)
}

module.exports = { finding }
