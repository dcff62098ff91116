// The API module: one function per service route. Each takes one object of
// parameters and returns a promise of the answer's envelope
// ({msg, code, success, data, pagger}) that settles only on success: every
// failure (a failure envelope, a lost session, another HTTP status, no answer
// at all) is reported to the user here, once, and rejects the promise with an
// ApiFailure so that the page can stop its spinners.
//
// Requests go to the page's own origin, so the page works under every name
// the service answers to (127.0.0.1, localhost). Records travel in a form
// body (POST), everything else in the query string (GET).
import axios from 'axios'
import { serializeParams } from './params'
import { judge } from './answer'
import { getToken, getWindowKey } from '../session'

// validateStatus: every status is an answer; judge() decides what it means.
const http = axios.create({ paramsSerializer: serializeParams, validateStatus: function () { return true } })

// Every request carries the session's page token; the service refuses an
// operation without it.
export const TOKEN_HEADER = 'X-Lotvane-Token'
http.interceptors.request.use(function (config) {
  config.headers = config.headers || {}
  const token = getToken()
  if (token) config.headers[TOKEN_HEADER] = token
  if (config.url === '/login' && getWindowKey()) config.headers['X-Lotvane-Window'] = getWindowKey()
  return config
})

// The headers of an upload widget's request.
export function uploadHeaders() {
  const h = {}
  h[TOKEN_HEADER] = getToken()
  return h
}

// notify(message): shows an error; sessionLost(message): the session is gone.
// main.js installs the real ones.
const handlers = {
  notify: function () {},
  sessionLost: function () {}
}

export function setHandlers(h) {
  if (h.notify) handlers.notify = h.notify
  if (h.sessionLost) handlers.sessionLost = h.sessionLost
}

export function ApiFailure(verdict, body) {
  this.message = verdict.message
  this.auth = verdict.auth
  this.body = body
}

// opts.failPrefix: put in front of a failure envelope's message.
// opts.quiet: a failure is not shown (the page shows it its own way, or the
// request only adds to what the page shows); a lost session still is.
function settle(status, body, opts) {
  const verdict = judge(status, body)
  if (verdict.ok) return body
  if (verdict.auth) {
    handlers.sessionLost(verdict.message)
  } else if (!(opts && opts.quiet)) {
    const envelopeFailure = status === 200
    handlers.notify(((envelopeFailure && opts && opts.failPrefix) || '') + verdict.message)
  }
  return Promise.reject(new ApiFailure(verdict, body))
}

// The one response interceptor: every answer and every request that got none
// is settled here. A request's opts ride along in its config as `answerOpts`.
http.interceptors.response.use(function (res) {
  return settle(res.status, res.data, res.config && res.config.answerOpts)
}, function (err) {
  // no answer at all (or one that could not be read)
  const res = err && err.response
  return settle(res ? res.status : 0, res ? res.data : null, err && err.config && err.config.answerOpts)
})

function get(route) {
  return function (params, opts) {
    return http.request({ method: 'get', url: route, params: params, answerOpts: opts })
  }
}

function post(route) {
  return function (params, opts) {
    return http.request({
      method: 'post',
      url: route,
      data: serializeParams(params),
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      answerOpts: opts
    })
  }
}

export const requestLogin = get('/login')
export const changePwd = get('/changePwd')
export const logout = get('/logout')
export const getConfigs = get('/cfgs')
export const saveCfg = get('/saveCfg')
export const doAssign = get('/assign')
export const getLeaderList = get('/leaders')
export const getInspectorList = get('/allInspector')
export const editInspector = post('/editInspactor')
export const addInspector = post('/addInspactor')
export const removeInspector = get('/delIns')
export const clearInspectors = get('/clearIns')
export const getMerchantList = get('/allMc')
export const editMerchant = post('/editMerchant')
export const addMerchant = post('/addMerchant')
export const removeMerchant = get('/delMc')
export const clearMerchants = get('/clearMc')
// Records of one register that share a code (register "mc" or "ins"), and
// the merge of one such group into the record kept.
export const getDuplicates = get('/duplicates')
export const mergeDuplicates = post('/mergeDuplicates')
export const getHistoryList = get('/allHis')
export const showHis = get('/showHis')
export const openDoc = get('/openDoc')
export const exportIns = get('/exportIns')
export const exportMc = get('/exportMc')
export const exportHis = get('/exportHis')
export const getTemplate = get('/template')
export const doBackup = get('/backup')
export const getBackups = get('/backups')
export const restoreBackup = get('/restore')
export const getPools = get('/pools')
export const verifyHis = get('/verifyHis')
// The newest proof record (数据维护); with download=1 (through downloadUrl)
// the same as a small text file.
export const getChainHead = get('/chainHead')
export const recuse = get('/recuse')
// The last report of the page's engine (数据维护). The report itself is
// posted by the preflight script with postClientInfo (client_info.js), before
// the libraries run, so that it does not need them.
export const getClientInfo = get('/clientInfo')
export { postClientInfo } from './client_info'

// After the draw: the task details of a draw, the results of its entities
// and their change log, the result kinds, the draws' progress and the due
// counts, the publication list and the working-day calendar.
export const getTask = get('/task')
export const saveTask = post('/saveTask')
export const getResults = get('/results')
export const saveResult = post('/saveResult')
export const getResultLog = get('/resultLog')
export const markPublished = get('/markPublished')
export const getResultKinds = get('/resultKinds')
export const saveResultKind = get('/saveResultKind')
export const getResultDraws = get('/resultDraws')
export const getDue = get('/due')
export const exportPublic = get('/exportPublic')
export const getCalendar = get('/calendar')
export const saveCalendar = get('/saveCalendar')
export const importResultsUrl = '/imptResults'
export const importCalendarUrl = '/imptCalendar'

// A backup file to restore is a multipart upload by the maintenance page's widget.
export const restoreUrl = '/restore'

// The address that answers a written file itself: the route with download=1
// (and the file's name, for a file written before). A link cannot carry a
// header, so it carries the page token as a parameter.
export function downloadUrl(route, params) {
  return route + '?' + serializeParams(Object.assign({}, params, { download: 1, token: getToken() }))
}

// The program's window takes a file through the service instead of a
// download: the address of a file link with save=1, which keeps the file next
// to the data, opens it on the desktop and answers where it lies.
export function keepFile(href) {
  return http.request({ method: 'get', url: href + (href.indexOf('?') < 0 ? '?' : '&') + 'save=1' })
}

// The address of a file the route answers directly (no download=1).
export function fileUrl(route, params) {
  return route + '?' + serializeParams(Object.assign({}, params, { token: getToken() }))
}

// The spreadsheet imports are multipart uploads by the upload widgets.
export const importInspectorUrl = '/imptInspector'
export const importMerchantUrl = '/imptMc'

// An upload widget's answers, read by the same rules as every request: the
// promise resolves with a success envelope and rejects (after telling the
// user) otherwise.
export function uploadAnswer(status, body) {
  return new Promise(function (resolve) { resolve(settle(status, body)) })
}
