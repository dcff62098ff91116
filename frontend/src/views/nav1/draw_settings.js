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
  { name: 'RULE_REST_DAYS', min: 0, message: '间隔天数必须是不小于0的整数' }
]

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
    if (!isWhole(cfg[f.name], f.min)) return f.message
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
    RULE_REST_DAYS: text(cfg.RULE_REST_DAYS)
  }
  Object.keys(scopeKeys).forEach((k) => { out[scopeKeys[k]] = listText(scope[k]) })
  return out
}

// True when the stored settings `saved` (the data of "/cfgs") already say
// what `params` (from settingsParams) say: numbers by value, lists as sets.
export function sameSettings(params, saved) {
  saved = saved || {}
  return Object.keys(params).every((k) => {
    if (k.indexOf('SCOPE_') === 0) return params[k] === listText(listOf(saved[k]))
    const a = String(params[k]).trim()
    const b = String(saved[k] === undefined || saved[k] === null ? '' : saved[k]).trim()
    if (isWhole(a, 0) && isWhole(b, 0)) return parseInt(a, 10) === parseInt(b, 10)
    return a === b
  })
}
