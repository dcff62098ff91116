// The front-end's lint rules: ESLint's recommended set and the Vue plugin's
// rules for Vue 2 templates. `npm run lint` checks and fails on any finding,
// warnings included; ctest runs it as the test frontend_lint.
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
  extends: ['eslint:recommended', 'plugin:vue/recommended'],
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
      files: ['build/**/*.js', '.eslintrc.js', 'test/**/*.mjs'],
      env: { node: true, browser: false }
    }
  ]
}
