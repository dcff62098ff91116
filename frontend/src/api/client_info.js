// The page's report of the engine it runs on, for "/clientInfo". It is sent
// by the preflight script (src/preflight.js), which runs before the libraries
// and the app: so it uses the engine's own XMLHttpRequest and nothing of the
// bundle (no axios, no polyfill), and it reports even when the app's scripts
// fail. Its failures are silent: the report is for the log only.
import { serializeParams } from './params.js'

// Bytes the service takes of a report's body (kClientInfoMaxBody in
// src/api/handlers.h), and the characters kept of each long field.
export var CLIENT_INFO_MAX_BODY = 4096
export var CLIENT_INFO_FIELD = 300

function cut(text, n) {
  text = text == null ? '' : String(text)
  return text.length > n ? text.slice(0, n) : text
}

// The form body of a report {documentMode, userAgent, polyfills, error, app}:
// each field cut to its length, and the user agent shortened further should
// the whole still pass the service's cap (a URI-encoded character takes up to
// 9 bytes).
export function clientInfoBody(info) {
  var fields = {
    documentMode: cut(info.documentMode, 20),
    app: cut(info.app, 20),
    polyfills: cut(info.polyfills, CLIENT_INFO_FIELD),
    error: cut(info.error, CLIENT_INFO_FIELD),
    userAgent: cut(info.userAgent, CLIENT_INFO_FIELD)
  }
  var body = serializeParams(fields)
  while (body.length > CLIENT_INFO_MAX_BODY && fields.error.length > 0) {
    fields.error = fields.error.slice(0, fields.error.length >> 1)
    body = serializeParams(fields)
  }
  return body
}

// Posts the report once; `done` (optional) gets the HTTP status (0: none).
export function postClientInfo(info, done) {
  try {
    var xhr = new XMLHttpRequest()
    xhr.open('POST', '/clientInfo', true)
    xhr.setRequestHeader('Content-Type', 'application/x-www-form-urlencoded')
    xhr.onreadystatechange = function () {
      if (xhr.readyState === 4 && done) done(xhr.status)
    }
    xhr.send(clientInfoBody(info))
  } catch (e) {
    if (done) done(0)
  }
}
