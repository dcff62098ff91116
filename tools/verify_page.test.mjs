// The re-check of tools/verify.html (its <script id="verify-core"> block, run
// in node) against tools/verify_draw.py, on proof files the program made
// (tools/testdata/, downloaded by tests/e2e/specs/verify_page.test.mjs) and on
// files changed after: the same exit status and the same lines, and for each
// case the status and line this table expects.
//   node --test tools/verify_page.test.mjs
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import { createHash } from 'node:crypto'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { fileURLToPath } from 'node:url'

const here = path.dirname(fileURLToPath(import.meta.url))
const html = fs.readFileSync(path.join(here, 'verify.html'), 'utf8')
const core = /<script id="verify-core">([\s\S]*?)<\/script>/.exec(html)[1]
const VerifyCore = new Function(core + '\nreturn VerifyCore')()
const fixture = (name) => JSON.parse(fs.readFileSync(path.join(here, 'testdata', name + '.json'), 'utf8'))
const python = ['/usr/bin/python3', 'python3'].find((p) => spawnSync(p, ['--version']).status === 0)

const sha256 = (text) => createHash('sha256').update(text, 'utf8').digest('hex')
// A record's body edited as an object, its hash left as it was.
function editBody(file, record, edit) {
  const body = JSON.parse(file.records[record].body)
  edit(body)
  file.records[record].body = JSON.stringify(body)
}
// The file re-hashed after an edit, as a forger would: every record's prev
// and hash, and the chain, made to agree again.
function rehash(file) {
  const chain = new Map(file.chain.map((c) => [c.seq, c.hash]))
  for (const r of file.records) {
    const body = JSON.parse(r.body)
    body.prev = r.seq === 1 ? '' : chain.get(r.seq - 1)
    r.body = JSON.stringify(body)
    r.hash = sha256(r.body)
    chain.set(r.seq, r.hash)
  }
  file.chain = file.chain.map((c) => ({ seq: c.seq, hash: chain.get(c.seq) }))
}
const forged = (edit) => (f) => { edit(f); rehash(f) }

const recusal = fixture('recusal')
const ratio = fixture('ratio')
const before = recusal.chain[0].hash // the record before the draw's
const newest = recusal.chain[recusal.chain.length - 1].hash

// { name, file, change, text (the file's bytes instead), expect, status, line }
const cases = [
  { name: 'a draw by counts as downloaded', file: 'plain', status: 0, line: 'draw record 1: ' + fixture('plain').records[0].hash },
  { name: 'a draw with two recusals as downloaded', file: 'recusal', status: 0, line: 'newest record 6: ' + newest },
  { name: 'a draw by ratio with a recusal as downloaded', file: 'ratio', status: 0, line: 'newest record 6: ' + newest },
  { name: 'a kept hash of the record before', file: 'recusal', expect: before, status: 0, line: 'kept hash found in the chain: ' + before },
  { name: 'a kept hash pasted in capitals with spaces', file: 'ratio', expect: ' ' + newest.toUpperCase() + '\n', status: 0, line: 'kept hash found in the chain: ' + newest },
  { name: 'a kept hash not in the chain', file: 'recusal', expect: 'a'.repeat(64), status: 1, line: 'INCONSISTENT: the kept hash ' + 'a'.repeat(64) + ' is not in the chain' },
  { name: 'a kept hash that is not a hash', file: 'recusal', expect: 'abc', status: 2, line: 'MALFORMED: --expect needs a hash of 64 hex digits' },
  { name: 'a stored entity changed', file: 'recusal', change: (f) => { f.groups[0].merchants[1] = 999999 }, status: 1, line: 'INCONSISTENT: group 1: stored merchants' },
  { name: 'a stored leader changed', file: 'ratio', change: (f) => { f.groups[1].leader = 999999 }, status: 1, line: 'INCONSISTENT: group 2: stored leader 999999, re-computed ' },
  { name: 'a group stored too many', file: 'plain', change: (f) => { f.groups.push(f.groups[0]) }, status: 1, line: 'INCONSISTENT: 3 groups stored, 2 re-computed' },
  { name: 'a body changed', file: 'recusal', change: (f) => { f.records[0].body += ' ' }, status: 1, line: 'INCONSISTENT: record 2: body does not match its hash' },
  { name: 'the record before is another', file: 'recusal', change: (f) => { f.chain[0].hash = 'b'.repeat(64) }, status: 1, line: 'INCONSISTENT: record 2: prev is not the hash of record 1 (the chain is broken)' },
  { name: 'a record gone from the chain', file: 'recusal', change: (f) => { f.chain.splice(1, 1) }, status: 1, line: 'INCONSISTENT: the chain jumps from record 1 to 3 (records deleted)' },
  { name: 'two recusals swapped in the chain', file: 'recusal', change: (f) => { const h = f.chain[2].hash; f.chain[2].hash = f.chain[3].hash; f.chain[3].hash = h }, status: 1, line: "INCONSISTENT: record 3: its hash is not the chain's" },
  { name: 'the newest record deleted and the chain cut', file: 'recusal', change: (f) => { f.records.pop(); f.chain = f.chain.slice(0, 3) }, status: 1, line: 'INCONSISTENT: group 1: stored leader' },
  { name: "the draw's newest re-hashed, its kept hash given", file: 'recusal', change: forged((f) => { editBody(f, 2, (b) => { b.reason = '改' }) }), expect: recusal.records[2].hash, status: 1, line: 'INCONSISTENT: the kept hash ' + recusal.records[2].hash + ' is not in the chain' },
  // The records after the draw's are in the file by their hashes only: a
  // kept hash of the newest still names the chain's end.
  { name: "the draw's newest re-hashed, the chain head's kept hash given", file: 'recusal', change: forged((f) => { editBody(f, 2, (b) => { b.reason = '改' }) }), expect: newest, status: 0, line: 'kept hash found in the chain: ' + newest },
  { name: 'the newest re-hashed, no kept hash', file: 'recusal', change: forged((f) => { editBody(f, 2, (b) => { b.reason = '改' }) }), status: 0, line: 'consistent: draw 2, 2 groups' },
  { name: 'another seed, re-hashed', file: 'plain', change: forged((f) => { editBody(f, 0, (b) => { b.seed = 'c'.repeat(64) }) }), status: 1, line: 'INCONSISTENT: the groups re-computed from the seed differ from the record' },
  { name: 'another replacement, re-hashed', file: 'recusal', change: forged((f) => { editBody(f, 1, (b) => { b.replacement = 1 }) }), status: 1, line: 'INCONSISTENT: the replacement of recusal 14 differs from the re-computed one' },
  { name: 'a skipped pick added, re-hashed', file: 'recusal', change: forged((f) => { editBody(f, 1, (b) => { b.skipped = [1] }) }), status: 1, line: 'INCONSISTENT: the replacement of recusal 14 differs from the re-computed one' },
  { name: 'a skipped pick past the pool, re-hashed', file: 'recusal', change: forged((f) => { editBody(f, 2, (b) => { b.skipped = [1] }) }), status: 1, line: 'INCONSISTENT: the replacement of recusal 2 cannot be re-computed (pool used up)' },
  { name: 'a recused member not in its group, re-hashed', file: 'recusal', change: forged((f) => { editBody(f, 1, (b) => { b.group = 0 }) }), status: 1, line: 'INCONSISTENT: recused member not in the group' },
  { name: 'a recusal naming another class pool, re-hashed', file: 'ratio', change: forged((f) => { editBody(f, 1, (b) => { b.pool = 'merchants_C' }) }), status: 1, line: "INCONSISTENT: recusal 11 names pool 'merchants_C', the entity came from merchants_A" },
  { name: 'a class ratio changed, re-hashed', file: 'ratio', change: forged((f) => { editBody(f, 0, (b) => { b.classes[0].ratio = '30' }) }), status: 1, line: 'INCONSISTENT: class A: 3 drawn, its ratio 30% of 12 gives 4' },
  { name: "a class's pool count changed, re-hashed", file: 'ratio', change: forged((f) => { editBody(f, 0, (b) => { b.classes[2].pool = 6 }) }), status: 1, line: 'INCONSISTENT: pool merchants_C holds 5 ids, its class says 6' },
  { name: 'the construction written as true, re-hashed', file: 'plain', change: forged((f) => { editBody(f, 0, (b) => { b.construction = true }) }), status: 0, line: 'consistent: draw 1' },
  { name: 'a pool damaged', file: 'plain', change: (f) => { f.pools.workers.zlib = f.pools.workers.zlib.slice(0, -4) }, status: 1, line: 'INCONSISTENT: pool workers: the data is damaged' },
  { name: 'a pool not hex', file: 'plain', change: (f) => { f.pools.workers.zlib = 'zz' + f.pools.workers.zlib }, status: 1, line: 'INCONSISTENT: pool workers: the data is damaged' },
  { name: 'a pool hex spaced and in capitals', file: 'plain', change: (f) => { f.pools.leaders.zlib = f.pools.leaders.zlib.toUpperCase().replace(/(..)/g, '$1 ') }, status: 0, line: 'consistent: draw 1' },
  { name: 'a pool fingerprint changed', file: 'ratio', change: (f) => { f.pools.merchants_C.sha256 = 'd'.repeat(64) }, status: 1, line: 'INCONSISTENT: pool merchants_C does not match its fingerprint' },
  { name: 'no chain (an older file)', file: 'recusal', change: (f) => { delete f.chain }, status: 0, line: 'draw record 2: ' },
  { name: 'no chain (an older file), a kept hash given', file: 'recusal', change: (f) => { delete f.chain }, expect: newest, status: 2, line: 'MALFORMED: the file has no chain (made by an older release): --expect cannot be checked' },
  { name: 'a chain entry without its hash', file: 'ratio', change: (f) => { delete f.chain[1].hash }, status: 2, line: 'MALFORMED: the chain is not a list of numbers and hashes' },
  { name: 'no groups in the draw\'s record', file: 'recusal', change: (f) => editBody(f, 0, (b) => { delete b.groups }), status: 2, line: "MALFORMED: the draw's record: no groups" },
  { name: 'a group without its entities', file: 'ratio', change: (f) => editBody(f, 0, (b) => { delete b.groups[1].merchants }), status: 2, line: "MALFORMED: the draw's record: group 2 has no merchants" },
  { name: 'a group with an entity too few', file: 'ratio', change: (f) => editBody(f, 0, (b) => { b.groups[0].merchants.pop() }), status: 2, line: "MALFORMED: the draw's record: group 1 has 3 merchants, the counts say 4" },
  { name: 'no stored groups', file: 'recusal', change: (f) => { delete f.groups }, status: 2, line: 'MALFORMED: no stored groups' },
  { name: 'a negative group', file: 'recusal', change: (f) => editBody(f, 1, (b) => { b.group = -1 }), status: 2, line: 'MALFORMED: a recusal names group -1, the draw has 2' },
  { name: 'a group past the last', file: 'recusal', change: (f) => editBody(f, 1, (b) => { b.group = 2 }), status: 2, line: 'MALFORMED: a recusal names group 2, the draw has 2' },
  { name: 'an unknown recusal kind', file: 'recusal', change: (f) => editBody(f, 1, (b) => { b.kind = 'boss' }), status: 2, line: "MALFORMED: a recusal of unknown kind 'boss'" },
  { name: 'a second draw record', file: 'recusal', change: (f) => editBody(f, 1, (b) => { b.type = 'draw' }), status: 2, line: 'MALFORMED: 2 draw records (one expected)' },
  { name: 'the recusal first', file: 'recusal', change: (f) => { f.records.reverse() }, status: 2, line: "MALFORMED: the first record is not the draw's" },
  { name: 'a short seed', file: 'plain', change: (f) => editBody(f, 0, (b) => { b.seed = b.seed.slice(2) }), status: 2, line: 'MALFORMED: the seed is not 64 hex digits' },
  { name: 'an unknown construction', file: 'plain', change: (f) => editBody(f, 0, (b) => { b.construction = 3 }), status: 2, line: 'MALFORMED: unknown construction 3' },
  { name: 'a construction that is a list', file: 'plain', change: (f) => editBody(f, 0, (b) => { b.construction = [1] }), status: 2, line: 'MALFORMED: unknown construction [1]' },
  { name: 'a recusal kind that is a list', file: 'recusal', change: (f) => editBody(f, 1, (b) => { b.kind = ['merchant'] }), status: 2, line: "MALFORMED: a recusal of unknown kind ['merchant']" },
  { name: 'a pool without its fingerprint', file: 'ratio', change: (f) => { delete f.pools.merchants_C.sha256 }, status: 1, line: 'INCONSISTENT: pool merchants_C does not match its fingerprint' },
  { name: 'pool counts that disagree', file: 'recusal', change: (f) => { f.pools.workers.count = 1 }, status: 2, line: "MALFORMED: pool workers: the file's count 1 and the record's 8 disagree" },
  { name: 'a class pool missing', file: 'ratio', change: (f) => { delete f.pools.merchants_none }, status: 2, line: 'MALFORMED: no merchants_none pool' },
  { name: 'a class without its ratio', file: 'ratio', change: (f) => editBody(f, 0, (b) => { b.classes[4].ratio = '3.25' }), status: 2, line: "MALFORMED: class 'none': no pool, ratio or draw" },
  { name: 'a sequence number written as a float', file: 'plain', text: (t) => t.replace(/("kind": "draw",\s*"seq": 1)/, (m) => m + '.0'), status: 2, line: 'MALFORMED: a record without seq, body or hash' },
  { name: 'a body that is not JSON', file: 'plain', change: (f) => { f.records[0].body = '{' }, status: 2, line: 'MALFORMED: record 1: the body is not a JSON object' },
  { name: 'no records', file: 'plain', change: (f) => { f.records = [] }, status: 2, line: 'MALFORMED: no records' },
  { name: 'not a proof file', file: 'plain', change: (f) => [f], status: 2, line: 'MALFORMED: not a proof file' },
  { name: 'not JSON', file: 'plain', text: (t) => t.slice(0, 100), status: 2, line: 'MALFORMED: cannot read' },
  { name: 'a byte-order mark before the JSON', file: 'plain', text: (t) => '\ufeff' + t, status: 2, line: 'MALFORMED: cannot read' }
]

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'verify-page-'))

function runTool(file, expect) {
  const args = [path.join(here, 'verify_draw.py')]
  if (expect !== undefined) args.push('--expect', expect)
  args.push(file)
  const r = spawnSync(python, args, { encoding: 'utf8' })
  return { status: r.status, lines: (r.stdout + r.stderr).trimEnd().split('\n') }
}

test('the page decides as verify_draw.py on every file', async (t) => {
  for (const c of cases) {
    await t.test(c.name, async () => {
      const original = fs.readFileSync(path.join(here, 'testdata', c.file + '.json'), 'utf8')
      let text = original
      if (c.change) {
        const f = JSON.parse(original)
        const replaced = c.change(f)
        text = JSON.stringify(Array.isArray(replaced) ? replaced : f)
      }
      if (c.text) text = c.text(original)
      assert.notEqual(text === original, Boolean(c.change || c.text), 'the case changes the file')
      const file = path.join(dir, 'proof.json')
      fs.writeFileSync(file, text)
      const page = await VerifyCore.check(new Uint8Array(fs.readFileSync(file)), c.expect || '', file)
      assert.equal(page.status, c.status, page.lines.join('\n'))
      assert.ok(page.lines.some((l) => l.startsWith(c.line)), page.lines.join('\n'))
      assert.ok(page.reason, 'a reason for the page')
      if (page.status === 0) {
        assert.equal(page.drawRecord.hash, JSON.parse(text).records[0].hash)
      }
      if (!python) return t.diagnostic('no python3: the tool is not compared')
      const tool = runTool(file, c.expect)
      assert.equal(page.status, tool.status, tool.lines.join('\n'))
      if (page.lines[0].startsWith('MALFORMED: cannot read')) {
        assert.ok(tool.lines[0].startsWith('MALFORMED: cannot read'), tool.lines.join('\n'))
      } else {
        assert.deepEqual(page.lines, tool.lines)
      }
    })
  }
})

test('the Chinese reasons the page shows for the chain\'s ends', async () => {
  const bytes = (f) => new TextEncoder().encode(JSON.stringify(f))
  const kept = await VerifyCore.check(bytes(recusal), 'f'.repeat(64), 'x.json')
  // Also a hash kept after the file was made is not in it: the reason says so.
  assert.equal(kept.reason, '保存的指纹 ffffffffffffffff… 不在抽取凭证链中（该记录或其后的记录被删除或改动；' +
    '或该指纹是在本文件导出（截至第6条记录）之后保存的：请重新下载抽取凭证文件）')
  const ok = await VerifyCore.check(bytes(ratio), newest, 'x.json')
  assert.equal(ok.reason, '由随机种子和抽取库重新计算的 2 个组与记录、与保存的结果一致（含 1 次回避）；保存的指纹在抽取凭证链中，对应的记录未被改动。')
  assert.deepEqual(ok.newestRecord, { seq: '6', hash: newest })
  assert.equal(ok.drawRecord.seq, '5')
})
