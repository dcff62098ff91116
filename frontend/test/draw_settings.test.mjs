// The draw page's settings: which values a count takes, and when the screen
// differs from what is stored (so that the draw saves first).
import test from 'node:test'
import assert from 'node:assert/strict'
import { isWhole, settingsProblem, settingsParams, sameSettings, scopeOf } from '../src/views/nav1/draw_settings.js'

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
