// The session entry "user" in the browser's session storage: what makes the
// pages treat the user as logged in ({name, initialPassword}). It lasts until
// the window closes or until a navigation to /login.

const key = 'user'

export function getUser() {
  try {
    return JSON.parse(sessionStorage.getItem(key))
  } catch (e) {
    return null
  }
}

export function setUser(user) {
  sessionStorage.setItem(key, JSON.stringify(user))
}

export function clearUser() {
  sessionStorage.removeItem(key)
  sessionStorage.removeItem(tokenKey)
}

// The session's page token from the login answer: the service acts only on
// requests that carry it (api.js sends it), which no other page can make.
const tokenKey = 'token'

export function setToken(token) {
  sessionStorage.setItem(tokenKey, token || '')
}

export function getToken() {
  return sessionStorage.getItem(tokenKey) || ''
}

// The login guard's decision for a navigation to `path` with the stored
// `user`: null to let it proceed, or the path to go to instead. Until the
// initial password is changed, the password page is the only page open.
export const PASSWORD_PAGE = '/chPassword'

export function guardRedirect(path, user) {
  if (path === '/login') return null
  if (!user) return '/login'
  if (user.initialPassword && path !== PASSWORD_PAGE) return PASSWORD_PAGE
  return null
}

// The desktop window opens the page with its key (?w=...), which the login
// sends so that the login brake never holds the window's user back. Kept for
// the window's life in session storage.
const windowKeyName = 'windowKey'
const started = typeof window !== 'undefined' && /[?&]w=([0-9a-f]+)/.exec(window.location.search || '')
if (started) sessionStorage.setItem(windowKeyName, started[1])

export function getWindowKey() {
  return sessionStorage.getItem(windowKeyName) || ''
}

// True when the page is shown in the program's own window (which opened it
// with its key); false in a browser, whose desktop may not be the one the
// program opens files on.
export function inProgramWindow() {
  return getWindowKey() !== ''
}
