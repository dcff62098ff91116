// The style check: stylelint with stylelint-no-unsupported-browser-features
// (doiuse, caniuse data) over the page's own CSS - the <style> blocks of the
// .vue files and our .css - against the engines of .browserslistrc, IE 11
// first (the Windows window is the system HTML control in IE 11 mode).
// Element UI's theme, Swiper's and Font Awesome's styles are not ours and
// are not checked here (Element UI supports IE 10+); build/check-css.js
// checks the built stylesheet, theirs included, for `gap`, CSS variables and
// `position: sticky`. `npm run lint:css` fails on any finding; ctest runs it
// as the test frontend_stylelint.
module.exports = {
  customSyntax: 'postcss-html',
  plugins: ['stylelint-no-unsupported-browser-features'],
  rules: {
    'plugin/no-unsupported-browser-features': [true, {
      severity: 'error',
      // Partial support in IE 11 that is harmless here, each with why:
      ignore: [
        // flexbox: "partial support" in IE 11 stands for its known flex bugs
        // (the flexbugs list: 1, 3, 4, 6, 7, ...); every flex rule of ours
        // carries the workaround for the ones it meets, named beside it
        // (src/App.vue, src/layout/Home.vue, ...). Other partial support is
        // reported and answered beside the declaration.
        'flexbox'
      ],
      ignorePartialSupport: false
    }]
  }
}
