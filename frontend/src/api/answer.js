// How the pages read an answer of the service: one decision per HTTP status
// and body, shared by the API module and the upload widgets. Pure, so that
// the rules can be tested without a browser.

export const SESSION_LOST = '登录已失效，请重新登录'
export const UNREACHABLE = '无法连接服务，请确认程序正在运行'
export const UNREADABLE = '服务的回答无法识别'

function isEnvelope(body) {
  return body !== null && typeof body === 'object' && typeof body.success === 'boolean'
}

// judge(status, body) gives { ok, auth, message }:
//   ok      the answer is a success envelope (status 200);
//   auth    the session is gone (status 401): the page goes back to login;
//   message the text for the user when ok is false.
// status 0 stands for a request that got no answer at all. A failure envelope
// under another status (413 for an oversized record) shows its own message.
export function judge(status, body) {
  if (status === 401) return { ok: false, auth: true, message: SESSION_LOST }
  if (!status) return { ok: false, auth: false, message: UNREACHABLE }
  if (isEnvelope(body)) {
    if (status === 200 && body.success) return { ok: true, auth: false, message: '' }
    if (!body.success && body.msg) return { ok: false, auth: false, message: String(body.msg) }
  }
  if (status === 200) return { ok: false, auth: false, message: UNREADABLE }
  return { ok: false, auth: false, message: '服务出错（HTTP ' + status + '）' }
}

// The body of an answer that arrived as text (the upload widget's error).
export function parseBody(text) {
  if (typeof text !== 'string') return text
  try {
    return JSON.parse(text)
  } catch (e) {
    return text
  }
}
