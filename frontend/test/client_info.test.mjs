// The body of the page's engine report to "/clientInfo": fields cut, the
// whole under the service's cap however long and wide the texts are.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { clientInfoBody, CLIENT_INFO_MAX_BODY, CLIENT_INFO_FIELD } from '../src/api/client_info.js'

test('a report travels as a form body with every field', () => {
  const body = clientInfoBody({ documentMode: 11, userAgent: 'UA x', polyfills: 'Promise,Symbol', error: '', app: 'started' })
  assert.equal(body, 'documentMode=11&app=started&polyfills=Promise,Symbol&error=&userAgent=UA+x')
})

test('long fields are cut and the body stays under the cap', () => {
  const wide = '错'.repeat(5000)
  const body = clientInfoBody({ documentMode: '11', userAgent: 'u'.repeat(5000), polyfills: wide, error: wide, app: 'started' })
  assert.ok(body.length <= CLIENT_INFO_MAX_BODY, String(body.length))
  const fields = Object.fromEntries(new URLSearchParams(body))
  assert.equal(fields.userAgent.length, CLIENT_INFO_FIELD)
  assert.equal(fields.polyfills.length, CLIENT_INFO_FIELD)
  assert.ok(fields.error.length < CLIENT_INFO_FIELD)
  assert.equal(fields.app, 'started')
})

test('missing fields travel empty', () => {
  assert.equal(clientInfoBody({}), 'documentMode=&app=&polyfills=&error=&userAgent=')
})
