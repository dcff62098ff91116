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
