// The front-end's lint rules: ESLint's recommended set, the Vue plugin's
// rules for Vue 2 templates and eslint-plugin-compat, which reports browser
// interfaces missing in a target engine of .browserslistrc (IE 11 - the
// Windows window's engine - and the current Chromium and Edge). `npm run
// lint` checks and fails on any finding, warnings included; ctest runs it as
// the test frontend_lint.
module.exports = {
  root: true,
  parserOptions: {
    ecmaVersion: 2020,
    sourceType: 'module'
  },
  env: {
    browser: true,
    es6: true,
    // webpack resolves require() (the About page's slides)
    commonjs: true
  },
  extends: ['eslint:recommended', 'plugin:vue/recommended', 'plugin:compat/recommended'],
  settings: {
    // What the bundle carries for IE 11, so that the compat rule lets it
    // pass. Everything else it reports (fetch, URLSearchParams, Blob
    // downloads, DecompressionStream, ...) fails the lint.
    polyfills: [
      // The language: babel-polyfill (core-js 2), the app entry's first
      // module (build/webpack.config.js) and main.js's first import.
      'Promise',
      'Promise.reject',
      'Promise.resolve',
      'Promise.all',
      'Object.assign',
      'Array.from',
      'Symbol',
      'Map',
      'Set',
      'WeakMap',
      'Number.isNaN',
      // DOM interfaces: src/preflight.js fills them when missing and reports
      // each it filled to "/clientInfo". The compat rule cannot see instance
      // methods; they are named here for the record.
      'Element.prototype.matches', // from msMatchesSelector
      'Element.prototype.closest',
      'NodeList.prototype.forEach'
    ]
  },
  rules: {
    // Element UI's tags read better on one line each; the templates keep
    // their attributes on the tag's line.
    'vue/max-attributes-per-line': 'off',
    'vue/singleline-html-element-content-newline': 'off',
    'vue/multiline-html-element-content-newline': 'off',
    'vue/html-closing-bracket-newline': 'off',
    'vue/first-attribute-linebreak': 'off',
    'vue/html-self-closing': 'off',
    'vue/html-indent': ['error', 2, { alignAttributesVertically: false }],
    // The view files carry the pages' names (Extract, Merchant, ...).
    'vue/multi-word-component-names': 'off',
    // A fields component edits the fields of the form object its dialog owns.
    'vue/no-mutating-props': ['error', { shallowOnly: true }],
    'no-unused-vars': ['error', { args: 'none' }],
    'no-var': 'off',
    'eqeqeq': ['error', 'always', { null: 'ignore' }],
    'indent': ['error', 2, { SwitchCase: 1 }],
    'quotes': ['error', 'single', { avoidEscape: true }],
    'semi': ['error', 'never'],
    'comma-dangle': ['error', 'never'],
    'no-trailing-spaces': 'error',
    'eol-last': 'error'
  },
  overrides: [
    {
      // node's own scripts and tests
      files: ['build/**/*.js', '.eslintrc.js', '.stylelintrc.js', 'test/**/*.mjs'],
      env: { node: true, browser: false },
      // they run in node, not in the page's engines
      rules: { 'compat/compat': 'off' }
    }
  ]
}
