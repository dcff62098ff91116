// The draw page's settings as the service keeps them: the counts and rules
// typed into the form and the chosen scope, checked before they are saved or
// drawn with, and compared with what is stored so that a draw never runs on
// settings other than those on the screen.

// Each field the page checks: its setting, the least whole number it takes,
// and what the page says when the field holds anything else.
export const countFields = [
  { name: 'GROUP_COUNT', min: 1, message: '分组数量必须是大于0的整数' },
  { name: 'INSPACTOR_COUNT', min: 0, message: '每组检查人员数量必须是不小于0的整数' },
  { name: 'MAERCHENT_COUNT', min: 0, message: '每组抽检单位数量必须是不小于0的整数' },
  { name: 'RULE_REST_DAYS', min: 0, message: '间隔天数必须是不小于0的整数' },
  { name: 'RULE_YEAR_LIMIT', min: 0, message: '每年最多抽取次数必须是不小于0的整数' }
]

// The credit-risk classes of a draw by ratio, in their order, with the
// setting of each one's percentage.
export const ratioFields = [
  { name: 'RATIO_A', cls: 'A', label: 'A类' },
  { name: 'RATIO_B', cls: 'B', label: 'B类' },
  { name: 'RATIO_C', cls: 'C', label: 'C类' },
  { name: 'RATIO_D', cls: 'D', label: 'D类' },
  { name: 'RATIO_NONE', cls: '', label: '未分类' }
]

// A percentage from 0 to 100 with at most one decimal, in tenths ("2.5" ->
// 25); -1 for anything else.
export function ratioTenths(value) {
  const text = String(value === undefined || value === null ? '' : value).trim()
  if (!/^[0-9]{1,3}(\.[0-9])?$/.test(text)) return -1
  const parts = text.split('.')
  const tenths = parseInt(parts[0], 10) * 10 + (parts[1] ? parseInt(parts[1], 10) : 0)
  return tenths <= 1000 ? tenths : -1
}

// The entities drawn from a class's pool of `pool` at `tenths`: ceil(pool x
// ratio) when the ratio is above 0, never more than the pool (as the draw).
export function classDraw(pool, tenths) {
  if (!(pool > 0) || !(tenths > 0)) return 0
  return Math.min(pool, Math.floor((pool * tenths + 999) / 1000))
}

// True for a draw by ratio.
export function byRatio(cfg) {
  return !!cfg && cfg.DRAW_MODE === 'ratio'
}

const scopeKeys = { areas: 'SCOPE_AREAS', depts: 'SCOPE_DEPTS', categories: 'SCOPE_CATAGORIES' }

// True when `value` is written as a whole number (ASCII digits, blanks
// around allowed) of at least `min`.
export function isWhole(value, min) {
  const text = String(value === undefined || value === null ? '' : value).trim()
  return /^[0-9]+$/.test(text) && parseInt(text, 10) >= min
}

// The message of the first field that is not a whole number in its range;
// '' when every field is.
export function settingsProblem(cfg) {
  cfg = cfg || {}
  for (let i = 0; i < countFields.length; i++) {
    const f = countFields[i]
    if (cfg[f.name] === undefined && f.name === 'RULE_YEAR_LIMIT') continue
    if (!isWhole(cfg[f.name], f.min)) return f.message
  }
  if (byRatio(cfg)) {
    for (let i = 0; i < ratioFields.length; i++) {
      const f = ratioFields[i]
      if (ratioTenths(cfg[f.name]) < 0) return f.label + '抽取比例必须是0到100之间的数（最多一位小数）'
    }
  }
  return ''
}

// A stored scope list ("a,b") as the values it holds.
function listOf(text) {
  return String(text || '').split(',').map((v) => v.trim()).filter((v) => v !== '')
}

function listText(values) {
  return (values || []).map((v) => String(v).trim()).filter((v) => v !== '').sort().filter((v, i, a) => i === 0 || a[i - 1] !== v).join(',')
}

// The scope kept in the settings ({areas, depts, categories}).
export function scopeOf(cfg) {
  cfg = cfg || {}
  return { areas: listOf(cfg.SCOPE_AREAS), depts: listOf(cfg.SCOPE_DEPTS), categories: listOf(cfg.SCOPE_CATAGORIES) }
}

// The parameters of "/saveCfg" for the form `cfg` and the scope `scope`.
export function settingsParams(cfg, scope) {
  cfg = cfg || {}
  scope = scope || {}
  const text = (v) => String(v === undefined || v === null ? '' : v).trim()
  const out = {
    GROUP_COUNT: text(cfg.GROUP_COUNT),
    INSPACTOR_COUNT: text(cfg.INSPACTOR_COUNT),
    MAERCHENT_COUNT: text(cfg.MAERCHENT_COUNT),
    RULE_VALIDITY: String(cfg.RULE_VALIDITY) === '1' ? '1' : '0',
    RULE_REST_DAYS: text(cfg.RULE_REST_DAYS),
    RULE_YEAR_LIMIT: cfg.RULE_YEAR_LIMIT === undefined ? '0' : text(cfg.RULE_YEAR_LIMIT),
    DRAW_MODE: byRatio(cfg) ? 'ratio' : 'count'
  }
  ratioFields.forEach((f) => { out[f.name] = cfg[f.name] === undefined ? '3' : text(cfg[f.name]) })
  Object.keys(scopeKeys).forEach((k) => { out[scopeKeys[k]] = listText(scope[k]) })
  return out
}

// What a setting that is not stored stands for (the service seeds these).
const defaults = { RULE_YEAR_LIMIT: '0', DRAW_MODE: 'count' }
ratioFields.forEach((f) => { defaults[f.name] = '3' })

// True when the stored settings `saved` (the data of "/cfgs") already say
// what `params` (from settingsParams) say: numbers by value, lists as sets.
export function sameSettings(params, saved) {
  saved = saved || {}
  return Object.keys(params).every((k) => {
    if (k.indexOf('SCOPE_') === 0) return params[k] === listText(listOf(saved[k]))
    const a = String(params[k]).trim()
    const stored = saved[k] === undefined || saved[k] === null ? defaults[k] : saved[k]
    const b = String(stored === undefined ? '' : stored).trim()
    if (isWhole(a, 0) && isWhole(b, 0)) return parseInt(a, 10) === parseInt(b, 10)
    if (k.indexOf('RATIO_') === 0 && ratioTenths(a) >= 0) return ratioTenths(a) === ratioTenths(b)
    return a === b
  })
}
