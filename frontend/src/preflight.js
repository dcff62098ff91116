// The preflight: the first script of the page, before the libraries, the
// polyfills and the app (its own webpack entry; the HTML loads it right after
// the webpack runtime). It
//  - keeps the first script error (window.onerror) and the first script that
//    failed to load, from here on;
//  - notes which language features the engine lacks (babel-polyfill, loaded
//    next with the app, fills them) and fills the DOM interfaces it lacks
//    that the page's code or its libraries call (below, each with who calls
//    it); `polyfills` lists both;
//  - once the page has loaded (window load), posts what it runs on to
//    "/clientInfo", once per page load and before any login: the document
//    mode (11 in the Windows window, the system HTML control in IE 11 mode;
//    empty in Chromium and Edge), the user agent, the polyfills, the first
//    error and whether the app started (main.js sets lotvaneAppStarted).
// It must stay ES5 and self-contained: it runs where nothing else may.
import { postClientInfo } from './api/client_info'

var filled = []
var firstError = ''

// Language features the engine lacks; babel-polyfill (core-js 2) fills each.
var language = [
  ['Promise', function () { return typeof Promise === 'function' }],
  ['Symbol', function () { return typeof Symbol === 'function' }],
  ['Map', function () { return typeof Map === 'function' }],
  ['Set', function () { return typeof Set === 'function' }],
  ['WeakMap', function () { return typeof WeakMap === 'function' }],
  ['Object.assign', function () { return typeof Object.assign === 'function' }],
  ['Array.from', function () { return typeof Array.from === 'function' }],
  ['Array.prototype.find', function () { return typeof Array.prototype.find === 'function' }],
  ['Array.prototype.includes', function () { return typeof Array.prototype.includes === 'function' }],
  ['String.prototype.includes', function () { return typeof String.prototype.includes === 'function' }],
  ['String.prototype.startsWith', function () { return typeof String.prototype.startsWith === 'function' }],
  ['Number.isNaN', function () { return typeof Number.isNaN === 'function' }]
]
for (var i = 0; i < language.length; i++) {
  if (!language[i][1]()) filled.push(language[i][0])
}

// DOM interfaces IE 11 lacks, filled here (babel-polyfill covers only the
// language). The page's own code calls none of them today; Swiper's Dom7
// calls el.matches when it exists. They are filled so that a caller, ours or
// a library's, gets the same answer in the window as in Chromium; the lint's
// compat rule cannot see instance methods, so .eslintrc.js names them as
// covered here.
//  - Element.prototype.matches: IE 11 has only msMatchesSelector.
//  - Element.prototype.closest: missing in IE 11 (walks the parents).
//  - NodeList.prototype.forEach: missing in IE 11 (Array's forEach).
var E = typeof Element === 'function' || typeof Element === 'object' ? Element.prototype : null
if (E && !E.matches) {
  E.matches = E.msMatchesSelector || E.webkitMatchesSelector
  filled.push('Element.prototype.matches')
}
if (E && !E.closest) {
  E.closest = function (selector) {
    var el = this
    while (el && el.nodeType === 1) {
      if (el.matches(selector)) return el
      el = el.parentElement || el.parentNode
    }
    return null
  }
  filled.push('Element.prototype.closest')
}
if (typeof NodeList !== 'undefined' && NodeList.prototype && !NodeList.prototype.forEach) {
  NodeList.prototype.forEach = Array.prototype.forEach
  filled.push('NodeList.prototype.forEach')
}

function keepError(text) {
  if (!firstError) firstError = String(text).slice(0, 300)
}

// The first script error, also of the scripts that follow (the libraries and
// the app), chained to a handler that may be installed before this one.
var previous = window.onerror
window.onerror = function (message, source, line, column) {
  keepError(message + ' at ' + (source || '?') + ':' + (line || 0) + ':' + (column || 0))
  if (typeof previous === 'function') return previous.apply(this, arguments)
  return false
}
// A script that failed to load fires no window.onerror; its element's error
// event reaches the window in the capture phase.
if (window.addEventListener) {
  window.addEventListener('error', function (e) {
    var t = e && e.target
    if (t && t !== window && t.tagName === 'SCRIPT') keepError('script failed to load: ' + t.src)
  }, true)
}

var sent = false
function report() {
  if (sent) return
  sent = true
  postClientInfo({
    documentMode: document.documentMode == null ? '' : String(document.documentMode),
    userAgent: navigator.userAgent,
    polyfills: filled.join(','),
    error: firstError,
    app: window.lotvaneAppStarted ? 'started' : 'not started'
  })
}

if (document.readyState === 'complete') setTimeout(report, 0)
else if (window.addEventListener) window.addEventListener('load', report)
else window.attachEvent('onload', report)
