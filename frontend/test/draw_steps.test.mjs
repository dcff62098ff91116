// The draw page's animation: how many steps a group takes, when the finish
// comes, and that it always ends on the drawn groups.
import test from 'node:test'
import assert from 'node:assert/strict'
import { animationStep, finalGroups, drawCounts, recusalLine, termsLines, proofLine } from '../src/utils/draw_steps.js'

const people = (prefix, n) => Array.from({ length: n }, (_, i) => ({ Name: prefix + i, Number: prefix.toUpperCase() + i }))
const set = (arr, i, v) => { arr[i] = v }

// Runs the animation to its end; returns the step on which each group ended,
// the number of steps until it reported the finish, and the displayed groups.
function run(lists, c, drawn) {
  const anim = { cur: { group: 0, leader: 0, inspector: 0, merchant: 0 }, groups: [{ Leader: {}, Inspactors: [], Merchants: [] }] }
  const stored = () => JSON.parse(JSON.stringify(drawn))
  const ended = []
  let steps = 0
  while (!animationStep(anim, lists, c, stored, set)) {
    steps++
    if (anim.cur.group > ended.length) ended.push(steps)
    assert.ok(steps < 10000, 'the animation does not end')
  }
  return { ended, steps: steps + 1, groups: anim.groups }
}

function drawnGroups(G, K, M) {
  return Array.from({ length: G }, (_, g) => ({
    Leader: { Name: 'L' + g, Number: 'l' + g },
    Inspactors: people('drawn-i' + g + '-', K),
    Merchants: people('drawn-m' + g + '-', M)
  }))
}

test('step counts per group follow the merchant list', () => {
  const cases = [
    // merchants, M, G: steps per group = ceil(merchants / M)
    { merchants: 10, M: 4, G: 3, perGroup: 3 },
    { merchants: 8, M: 4, G: 2, perGroup: 2 },
    { merchants: 1, M: 4, G: 2, perGroup: 1 },
    { merchants: 0, M: 4, G: 3, perGroup: 1 },  // empty list: one step a group
    { merchants: 5, M: 0, G: 2, perGroup: 1 }   // no merchants per group
  ]
  for (const c of cases) {
    const lists = { leaders: people('l', 2), inspectors: people('i', 5), merchants: people('m', c.merchants) }
    const counts = { G: c.G, K: 2, M: c.M }
    const r = run(lists, counts, drawnGroups(c.G, 2, c.M))
    assert.deepEqual(r.ended, Array.from({ length: c.G }, (_, g) => (g + 1) * c.perGroup), JSON.stringify(c))
    // the finish is reported on the step after the last group ended
    assert.equal(r.steps, c.G * c.perGroup + 1, JSON.stringify(c))
  }
})

test('the animation ends showing exactly the drawn groups', () => {
  const drawn = drawnGroups(3, 2, 4)
  const lists = { leaders: people('l', 1), inspectors: people('i', 3), merchants: people('m', 10) }
  const r = run(lists, { G: 3, K: 2, M: 4 }, drawn)
  assert.deepEqual(r.groups, drawn)
  assert.deepEqual(finalGroups(drawn, { G: 3 }), drawn)
})

test('empty registers do not stop the animation', () => {
  const drawn = drawnGroups(2, 1, 1)
  const r = run({ leaders: [], inspectors: [], merchants: [] }, { G: 2, K: 1, M: 1 }, drawn)
  assert.deepEqual(r.groups, drawn)
})

test('counts come from the answer, the form only as a fallback', () => {
  const answer = { GroupCount: 2, GpInspactorCount: 3, GpMerchantCount: 4, Groups: [{}, {}] }
  assert.deepEqual(drawCounts(answer, { INSPACTOR_COUNT: '9', MAERCHENT_COUNT: '9' }), { G: 2, K: 3, M: 4 })
  assert.deepEqual(drawCounts({ Groups: [{}] }, { INSPACTOR_COUNT: '2', MAERCHENT_COUNT: '1.5' }), { G: 1, K: 2, M: 1 })
  assert.deepEqual(drawCounts({}, { INSPACTOR_COUNT: 'x', MAERCHENT_COUNT: '-3' }), { G: 0, K: 0, M: 0 })
})

test('a recusal line names the group, the role, both members, the reason and the time', () => {
  const format = (d) => d.toISOString().slice(0, 19).replace('T', ' ')
  const base = { Group: 2, Reason: '亲属关系', Time: '2019-03-28T07:07:53Z' }
  const cases = [
    [{ Kind: 'leader', MemberName: '王五', MemberNumber: 'A1', ReplacementName: '李四', ReplacementNumber: 'A2' },
      '第2组 组长 王五(A1) 回避，理由：亲属关系；替补：李四(A2)；回避时间 2019-03-28 07:07:53'],
    [{ Kind: 'merchant', MemberName: '甲店', MemberNumber: '', ReplacementName: '乙店', ReplacementNumber: '92Y' },
      '第2组 被抽检单位 甲店 回避，理由：亲属关系；替补：乙店(92Y)；回避时间 2019-03-28 07:07:53']
  ]
  for (const [r, want] of cases) assert.equal(recusalLine(Object.assign({}, base, r), format), want)
})

test('the printout says what the draw was made with and how to check it', () => {
  const draw = { ID: 7, GroupCount: 5, GpInspactorCount: 3, GpMerchantCount: 4, InspactTime: '2019-03-28T15:07:53+08:00' }
  const counts = '分组数量 5 组，每组检查人员 3 名（另加组长 1 名），每组抽检单位 4 户'
  const cases = [
    // [Terms, lines]: a draw made before its rules and scope were kept
    [undefined, [counts]],
    [{ Known: false }, [counts]],
    [{ Known: true, Validity: false, RestDays: 0, Areas: [], Depts: [], Categories: [] },
      [counts, '抽取规则：不限', '抽取范围：市场主体的所属地区 不限；执法人员（含组长）的单位名称 不限、执法类别 不限']],
    [{ Known: true, Validity: true, RestDays: 30, Areas: ['西湖区', '滨江区'], Depts: ['甲局'], Categories: ['食品'] },
      [counts, '抽取规则：证件过期的执法人员不抽；近 30 天内已抽的市场主体不抽',
        '抽取范围：市场主体的所属地区 西湖区、滨江区；执法人员（含组长）的单位名称 甲局、执法类别 食品']]
  ]
  for (const [terms, lines] of cases) assert.deepEqual(termsLines(Object.assign({ Terms: terms }, draw)), lines)
  assert.deepEqual(termsLines({}), [])
  // A draw by ratio under the yearly limit: the mode, each class's ratio and count, the limit.
  const ratio = {
    Known: true, Validity: false, RestDays: 0, YearLimit: 1, Areas: [], Depts: [], Categories: [], Mode: 'ratio',
    Classes: [{ Class: 'A', Ratio: '3', Pool: 100, Draw: 3 }, { Class: 'B', Ratio: '2.5', Pool: 0, Draw: 0 },
      { Class: 'C', Ratio: '10', Pool: 11, Draw: 2 }, { Class: 'D', Ratio: '100', Pool: 1, Draw: 1 },
      { Class: '', Ratio: '0', Pool: 9, Draw: 0 }]
  }
  assert.deepEqual(termsLines(Object.assign({ Terms: ratio }, draw)), [
    '分组数量 5 组，每组检查人员 3 名（另加组长 1 名），按比例抽取市场主体 6 户：A类 3%（100 户中抽 3 户）、' +
      'B类 2.5%（0 户中抽 0 户）、C类 10%（11 户中抽 2 户）、D类 100%（1 户中抽 1 户）、未分类 0%（9 户中抽 0 户）',
    '抽取规则：本年已抽满 1 次的市场主体不抽',
    '抽取范围：市场主体的所属地区 不限；执法人员（含组长）的单位名称 不限、执法类别 不限'])

  const line = proofLine(Object.assign({ ProofHash: '0123456789abcdef0123', ProofSeq: 7 }, draw), () => '2019-03-28 15:07:53')
  assert.equal(line, '抽取凭证：抽取时间 2019-03-28 15:07:53，记录序号 7，记录指纹 0123456789abcdef0123；复核：在“历史记录查询”中按“复核”核对')
})
