// The draw page's settings: which values a count takes, and when the screen
// differs from what is stored (so that the draw saves first).
import test from 'node:test'
import assert from 'node:assert/strict'
import { isWhole, settingsProblem, settingsParams, sameSettings, scopeOf, ratioTenths, classDraw } from '../src/views/draw/draw_settings.js'

const good = { GROUP_COUNT: '5', INSPACTOR_COUNT: '2', MAERCHENT_COUNT: '20', RULE_VALIDITY: '0', RULE_REST_DAYS: '0' }

test('counts must be whole numbers in their range', () => {
  const groups = '分组数量必须是大于0的整数'
  const people = '每组检查人员数量必须是不小于0的整数'
  const entities = '每组抽检单位数量必须是不小于0的整数'
  const cases = [
    // field, value typed, what the page says
    ['GROUP_COUNT', 'abc', groups],
    ['GROUP_COUNT', '0', groups],
    ['GROUP_COUNT', '-3', groups],
    ['GROUP_COUNT', '2.5', groups],
    ['GROUP_COUNT', '５', groups],        // a full-width digit
    ['GROUP_COUNT', '', groups],
    ['GROUP_COUNT', ' 4 ', ''],           // blanks around are dropped when saved
    ['INSPACTOR_COUNT', '0', ''],
    ['INSPACTOR_COUNT', '-1', people],
    ['INSPACTOR_COUNT', '1e2', people],
    ['MAERCHENT_COUNT', '0', ''],
    ['MAERCHENT_COUNT', '３', entities],
    ['RULE_REST_DAYS', '-7', '间隔天数必须是不小于0的整数'],
    ['RULE_REST_DAYS', 30, '']            // a number, as a loaded setting may be
  ]
  for (const [field, value, want] of cases) {
    assert.equal(settingsProblem(Object.assign({}, good, { [field]: value })), want, field + '=' + value)
  }
  assert.equal(isWhole('007', 1), true)
  assert.equal(isWhole(undefined, 0), false)
})

test('the parameters saved are the screen, trimmed, with the scope as sorted lists', () => {
  const p = settingsParams(Object.assign({}, good, { GROUP_COUNT: ' 4 ', RULE_VALIDITY: '1' }),
    { areas: ['乙区', '甲区', '乙区'], depts: [], categories: [' 食品 '] })
  assert.deepEqual(p, {
    GROUP_COUNT: '4',
    INSPACTOR_COUNT: '2',
    MAERCHENT_COUNT: '20',
    RULE_VALIDITY: '1',
    RULE_REST_DAYS: '0',
    RULE_YEAR_LIMIT: '0',
    DRAW_MODE: 'count',
    RATIO_A: '3',
    RATIO_B: '3',
    RATIO_C: '3',
    RATIO_D: '3',
    RATIO_NONE: '3',
    SCOPE_AREAS: '乙区,甲区'.split(',').sort().join(','),
    SCOPE_DEPTS: '',
    SCOPE_CATAGORIES: '食品'
  })
})

test('the draw saves first only when the screen differs from the stored settings', () => {
  const stored = Object.assign({}, good, { SCOPE_AREAS: '甲区', SCOPE_DEPTS: '', SCOPE_CATAGORIES: '' })
  const scope = scopeOf(stored)
  assert.deepEqual(scope, { areas: ['甲区'], depts: [], categories: [] })
  const cases = [
    // what the screen holds, whether it equals the stored settings
    [good, scope, true],
    [Object.assign({}, good, { GROUP_COUNT: '05' }), scope, true],   // the same number
    [Object.assign({}, good, { GROUP_COUNT: '4' }), scope, false],   // typed, not saved
    [Object.assign({}, good, { RULE_VALIDITY: '1' }), scope, false],
    [good, { areas: [], depts: [], categories: [] }, false],        // scope cleared
    [good, { areas: ['甲区', '乙区'], depts: [], categories: [] }, false]
  ]
  for (const [cfg, sc, same] of cases) {
    assert.equal(sameSettings(settingsParams(cfg, sc), stored), same, JSON.stringify([cfg, sc]))
  }
  // An install whose settings lack the scope rows: an empty scope is the same.
  assert.equal(sameSettings(settingsParams(good, scopeOf(good)), good), true)
})

test('a draw by ratio: each ratio a percentage with at most one decimal, the counts as the draw takes them', () => {
  const ratio = Object.assign({}, good, { DRAW_MODE: 'ratio', RATIO_A: '3', RATIO_B: '2.5', RATIO_C: '100', RATIO_D: '0', RATIO_NONE: ' 7 ' })
  assert.equal(settingsProblem(ratio), '')
  const cases = [
    // field, value typed, what the page says
    ['RATIO_A', '100.5', 'A类抽取比例必须是0到100之间的数（最多一位小数）'],
    ['RATIO_B', '3.25', 'B类抽取比例必须是0到100之间的数（最多一位小数）'],
    ['RATIO_C', '-1', 'C类抽取比例必须是0到100之间的数（最多一位小数）'],
    ['RATIO_NONE', '', '未分类抽取比例必须是0到100之间的数（最多一位小数）'],
    ['RULE_YEAR_LIMIT', '1.5', '每年最多抽取次数必须是不小于0的整数']
  ]
  for (const [field, value, want] of cases) {
    assert.equal(settingsProblem(Object.assign({}, ratio, { [field]: value })), want, field + '=' + value)
  }
  // A draw by counts does not look at the ratios.
  assert.equal(settingsProblem(Object.assign({}, good, { RATIO_A: 'x' })), '')
  assert.equal(settingsParams(ratio, scopeOf({})).RATIO_NONE, '7')
  assert.equal(sameSettings(settingsParams(ratio, scopeOf({})), Object.assign({}, settingsParams(ratio, scopeOf({})), { RATIO_B: '2.5', RATIO_C: '100.0' })), true)
  assert.equal(ratioTenths('2.5'), 25)
  for (const [pool, tenths, want] of [[100, 0, 0], [0, 30, 0], [1, 10, 1], [101, 30, 4], [100, 30, 3], [37, 1000, 37]]) {
    assert.equal(classDraw(pool, tenths), want, pool + ' at ' + tenths)
  }
})
