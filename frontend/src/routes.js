// The route table; the frame's menu is built from it in this order.
import Login from './views/login/Login.vue'
import NotFound from './views/error/404.vue'
import Home from './layout/Home.vue'
import About from './views/about/About.vue'
import Extract from './views/draw/Extract.vue'
import ChangePassword from './views/account/ChangePassword.vue'
import Inspector from './views/registers/Inspector.vue'
import Merchant from './views/registers/Merchant.vue'
import DrawHistory from './views/history/DrawHistory.vue'
import Results from './views/results/Results.vue'
import Maintenance from './views/maintenance/Maintenance.vue'

function menuEntry(path, component, name, icon) {
  return {
    path: '/',
    component: Home,
    name: '',
    iconCls: icon,
    leaf: true,
    children: [{ path: path, component: component, name: name }]
  }
}

const routes = [
  { path: '/login', component: Login, name: '', hidden: true },
  { path: '/404', component: NotFound, name: '', hidden: true },
  menuEntry('/about', About, '系统介绍', 'fa-star'),
  menuEntry('/extract', Extract, '抽检', 'fa-search'),
  menuEntry('/inspector', Inspector, '执法人员库', 'fa-address-card'),
  menuEntry('/merchant', Merchant, '市场主体库', 'fa-list'),
  menuEntry('/inspactHis', DrawHistory, '历史记录查询', 'fa-history'),
  menuEntry('/results', Results, '检查结果', 'fa-check-square-o'),
  menuEntry('/chPassword', ChangePassword, '密码设置', 'fa-gear'),
  menuEntry('/maintenance', Maintenance, '数据维护', 'fa-database'),
  { path: '*', hidden: true, redirect: { path: '/404' } }
]

export default routes
