// The route table; the frame's menu is built from it in this order.
import Login from './views/Login.vue'
import NotFound from './views/404.vue'
import Home from './views/Home.vue'
import About from './views/nav1/About.vue'
import Extract from './views/nav1/Extract.vue'
import ChangePassword from './views/nav1/ChangePassword.vue'
import Inspector from './views/nav2/Inspector.vue'
import Merchant from './views/nav2/Merchant.vue'
import DrawHistory from './views/nav3/DrawHistory.vue'
import Results from './views/results/Results.vue'
import Maintenance from './views/nav1/Maintenance.vue'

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
