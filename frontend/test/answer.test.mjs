// How the pages read the service's answers, and which fields an edit empties.
import test from 'node:test'
import assert from 'node:assert/strict'
import { judge, parseBody, SESSION_LOST, UNREACHABLE, UNREADABLE } from '../src/api/answer.js'
import { clearedFields } from '../src/views/registers/cleared.js'
import { guardRedirect } from '../src/session.js'

const env = (success, msg, data = null) => ({ msg, code: 0, success, data, pagger: { total: 0, pageSize: 0, currentPage: 0 } })

test('judge: one verdict per status and body', () => {
  const cases = [
    // a success envelope
    [200, env(true, '获取成功', []), { ok: true, auth: false, message: '' }],
    // a failure envelope shows its message (an import of a text file)
    [200, env(false, '文件不包含有效的Excel'), { ok: false, auth: false, message: '文件不包含有效的Excel' }],
    // the login back-off is a failure like any other
    [200, env(false, '登录失败次数过多，请稍后再试'), { ok: false, auth: false, message: '登录失败次数过多，请稍后再试' }],
    // the session is gone, whatever the body says
    [401, env(false, 'no session'), { ok: false, auth: true, message: SESSION_LOST }],
    [401, '', { ok: false, auth: true, message: SESSION_LOST }],
    // an oversized record: the failure envelope's own message
    [413, env(false, '记录过长'), { ok: false, auth: false, message: '记录过长' }],
    // a success envelope under another status is no success
    [500, env(true, 'x'), { ok: false, auth: false, message: '服务出错（HTTP 500）' }],
    [404, '', { ok: false, auth: false, message: '服务出错（HTTP 404）' }],
    // no answer at all
    [0, null, { ok: false, auth: false, message: UNREACHABLE }],
    [undefined, undefined, { ok: false, auth: false, message: UNREACHABLE }],
    // 200 without an envelope (an empty body, a page, a failure without text)
    [200, '', { ok: false, auth: false, message: UNREADABLE }],
    [200, '<html></html>', { ok: false, auth: false, message: UNREADABLE }],
    [200, env(false, ''), { ok: false, auth: false, message: UNREADABLE }],
    [200, null, { ok: false, auth: false, message: UNREADABLE }]
  ]
  for (const [status, body, want] of cases) assert.deepEqual(judge(status, body), want, `${status} ${JSON.stringify(body)}`)
})

test('parseBody reads JSON text and leaves anything else', () => {
  assert.deepEqual(parseBody('{"success":false,"msg":"导入失败"}'), { success: false, msg: '导入失败' })
  assert.equal(parseBody('fail to post /imptMc 0'), 'fail to post /imptMc 0')
  assert.deepEqual(parseBody({ a: 1 }), { a: 1 })
})

test('clearedFields names the text fields emptied since the dialog opened', () => {
  const fields = ['Name', 'Phone', 'Address', 'Area']
  const cases = [
    // emptied fields, in the order of the field list
    [{ Name: 'a', Phone: '1', Address: 'x', Area: 'e' }, { Name: 'a', Phone: '', Address: '', Area: 'e' }, 'Phone,Address'],
    // nothing emptied: the parameter is left out
    [{ Name: 'a', Phone: '1' }, { Name: 'b', Phone: '2' }, null],
    // empty before and after is no change; null and undefined count as empty
    [{ Name: 'a', Phone: '', Address: null }, { Name: 'a', Phone: '', Address: '' }, null],
    [{ Name: 'a', Area: 'e' }, { Name: 'a', Area: null }, 'Area'],
    [{ Name: 'a', Area: 'e' }, { Name: 'a' }, 'Area'],
    // a field filled in by the user is not a clear
    [{ Name: 'a', Phone: '' }, { Name: 'a', Phone: '5' }, null],
    // fields outside the list are never named
    [{ Name: 'a', Gender: '男' }, { Name: 'a', Gender: '' }, null]
  ]
  for (const [before, after, want] of cases) assert.equal(clearedFields(before, after, fields), want, JSON.stringify([before, after]))
})

test('guardRedirect keeps the logged-out on the login page and the initial password on the password page', () => {
  const cases = [
    ['/login', null, null],
    ['/login', { name: 'admin', initialPassword: true }, null],
    ['/extract', null, '/login'],
    ['/extract', { name: 'admin' }, null],
    ['/extract', { name: 'admin', initialPassword: false }, null],
    ['/extract', { name: 'admin', initialPassword: true }, '/chPassword'],
    ['/404', { name: 'admin', initialPassword: true }, '/chPassword'],
    ['/chPassword', { name: 'admin', initialPassword: true }, null]
  ]
  for (const [path, user, want] of cases) assert.equal(guardRedirect(path, user), want, `${path} ${JSON.stringify(user)}`)
})
