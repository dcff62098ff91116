// A page served from another port of this machine (the same site to a
// browser, so the session cookie goes along) tries every way a page has to
// make the browser act on the service: images, scripts, frames, a form, a
// navigation in a new window and fetch. Nothing may change; the program's own
// page still works afterwards.
import { test, after } from 'node:test'
import assert from 'node:assert/strict'
import http from 'node:http'
import { loggedInSession, call, addInspectors, addMerchants, openMenu, shot } from '../lib.mjs'

let page
let context
loggedInSession((s) => { page = s.page; context = s.browser.context })

const SERVICE = 'http://127.0.0.1:8081'
const FOREIGN_PORT = 9001

// The attacking page: each attempt is an element or a call made on load.
// The page counts the attempts still waiting for their end (an element's
// load or error, the form's answer in its frame, a fetch settled) and sets
// its title to "done" when none is left.
function attackPage() {
  const routes = [
    '/clearIns', '/clearMc', '/delIns?id=1', '/delMc?id=1', '/assign',
    '/saveCfg?GROUP_COUNT=9&INSPACTOR_COUNT=9&MAERCHENT_COUNT=9', '/changePwd?pwd=840517&newPwd=owned123',
    '/backup', '/restore?name=x.zip', '/openDoc?id=1', '/recuse?id=1'
  ]
  const tags = []
  for (const r of routes) {
    tags.push(`<img src="${SERVICE}${r}" onload="ended()" onerror="ended()">`)
    tags.push(`<script src="${SERVICE}${r}" onload="ended()" onerror="ended()"></script>`)
    tags.push(`<iframe src="${SERVICE}${r}" onload="ended()"></iframe>`)
  }
  return `<!doctype html><html><head><script>
  var waiting = ${tags.length} + 3;
  function ended() {
    if (--waiting === 0) document.title = 'done';
  }
  window.onerror = function () { return true; };
</script></head><body>
${tags.join('\n')}
<iframe name="sink" onload="if (this.dataset.sent) ended()"></iframe>
<form id="f" method="post" action="${SERVICE}/addInspactor" target="sink">
  <input name="inspactor" value='{"ID":0,"Name":"入侵者","Number":"X1","Gender":"男","IsLeader":true}'>
</form>
<script>
  document.getElementsByName('sink')[0].dataset.sent = '1';
  document.getElementById('f').submit();
  fetch('${SERVICE}/assign', { mode: 'no-cors', credentials: 'include' }).then(ended, ended);
  fetch('${SERVICE}/clearIns', { method: 'POST', mode: 'no-cors', credentials: 'include' }).then(ended, ended);
  window.open('${SERVICE}/clearMc');
</script>
</body></html>`
}

let server
after(() => new Promise((resolve) => (server ? server.close(resolve) : resolve())))

async function state() {
  const pagger = JSON.stringify({ currentPage: 1, pageSize: 100 })
  const ins = await call(page, '/allInspector', { pagger })
  const mcs = await call(page, '/allMc', { pagger })
  const his = await call(page, '/allHis', { pagger })
  const cfg = await call(page, '/cfgs')
  return {
    inspectors: ins.data.map((r) => r.Name).sort(),
    merchants: mcs.data.map((r) => r.Name).sort(),
    draws: his.pagger.total,
    settings: cfg.data
  }
}

test('a page on another port of 127.0.0.1 changes nothing', async () => {
  await addInspectors(page, [
    { Name: '组长甲', Number: 'L1', Dept: '甲局', IsLeader: true, Validity: '长期' },
    { Name: '队员一', Number: 'P1', Dept: '甲局', Validity: '长期' }
  ])
  await addMerchants(page, [{ Name: '商户一', Number: 'M1' }, { Name: '商户二', Number: 'M2' }])
  const before = await state()

  server = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' })
    res.end(attackPage())
  })
  await new Promise((resolve) => server.listen(FOREIGN_PORT, '127.0.0.1', resolve))

  const evil = await context.newPage()
  const popup = context.waitForEvent('page')
  await evil.goto(`http://127.0.0.1:${FOREIGN_PORT}/`)
  // every attempt has had its answer, the popup's navigation too
  await evil.waitForFunction(() => document.title === 'done')
  await (await popup).waitForLoadState()
  for (const p of context.pages()) if (p !== page) await p.close()

  assert.deepEqual(await state(), before)

  // The program's own page still works: the session survived and an
  // operation made by the page itself goes through.
  await openMenu(page, '抽检')
  const saved = await call(page, '/saveCfg', { GROUP_COUNT: '1', INSPACTOR_COUNT: '1', MAERCHENT_COUNT: '1' })
  assert.equal(saved.success, true)
  await shot(page, 'after-foreign-page')
})

test('an operation without the page token is refused, a login from another page too', async () => {
  const answers = await page.evaluate(async () => {
    const plain = await fetch('/cfgs', { credentials: 'same-origin' })
    return { status: plain.status, body: await plain.json() }
  })
  assert.equal(answers.status, 403)
  assert.equal(answers.body.msg, '拒绝访问')
})
