// Start-up: polyfills, plugins and styles, the router with its login guard,
// then the root view mounted on #app.
import 'babel-polyfill'
import Vue from 'vue'
import ElementUI, { Message } from 'element-ui'
import 'element-ui/lib/theme-default/index.css'
import VueRouter from 'vue-router'
import Vuex from 'vuex'
import VueAwesomeSwiper from 'vue-awesome-swiper'
import 'swiper/dist/css/swiper.css'
import 'font-awesome/css/font-awesome.min.css'
import Print from './utils/print'
import App from './App.vue'
import routes from './routes'
import { setHandlers } from './api/api'
import { getUser, clearUser, guardRedirect } from './session'

if (!Array.prototype.forEach) {
  // eslint-disable-next-line no-extend-native
  Array.prototype.forEach = function (callback, thisArg) {
    if (this == null) throw new TypeError('Array.prototype.forEach called on null or undefined')
    var list = Object(this)
    var len = list.length >>> 0
    for (var i = 0; i < len; i++) {
      if (i in list) callback.call(thisArg, list[i], i, list)
    }
  }
}

Vue.use(Print)
Vue.use(ElementUI)
Vue.use(VueRouter)
Vue.use(Vuex)
Vue.use(VueAwesomeSwiper)

const router = new VueRouter({ routes: routes })

// The session entry "user" is what makes the pages treat the user as logged
// in; going to /login drops it. A user still on the initial password is kept
// on the password page.
router.beforeEach(function (to, from, next) {
  if (to.path === '/login') clearUser()
  var target = guardRedirect(to.path, getUser())
  if (target && target !== to.path) next({ path: target })
  else next()
})

// Failures of requests: an error toast; a lost session (the service was
// restarted) goes back to the login page with one message, however many
// requests were under way.
setHandlers({
  notify: function (message) {
    Message({ message: message, type: 'error' })
  },
  sessionLost: function (message) {
    if (router.currentRoute.path === '/login') return
    clearUser()
    Message({ message: message, type: 'error' })
    router.replace({ path: '/login' })
  }
})

// No page uses the store; it is installed for completeness.
const store = new Vuex.Store({})

new Vue({
  router: router,
  store: store,
  render: function (h) { return h(App) }
}).$mount('#app')

// For the preflight's report to "/clientInfo": the app got this far.
window.lotvaneAppStarted = true
