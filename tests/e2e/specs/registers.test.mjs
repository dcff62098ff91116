// The two register pages: dialogs with their rules and confirmation, editing,
// paging, single and batch delete, and importing a workbook.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import {
  BASE, loggedInSession, shot, toastShown, shownToasts, forgetToasts, openMenu, workbook,
  addInspectors, addMerchants, answerBox, paramsOf, answerOf, ROWS, rowButton
} from '../lib.mjs'

let page
loggedInSession((s) => { page = s.page })

function tableNames(page, column) {
  return page.locator(`${ROWS} td:nth-child(${column})`).allInnerTexts()
}

const dialog = (title) => page.locator('.el-dialog', { hasText: title })

test('adding an inspector: rules, a cancelled confirmation, then saving', async () => {
  await openMenu(page, '执法人员库')
  await page.locator('.el-table').waitFor()
  await page.getByRole('button', { name: '新增' }).click()
  const add = dialog('新增执法人员信息')
  await add.waitFor()
  let sent = 0
  const count = (r) => { if (r.url().includes('/addInspactor')) sent++ }
  page.on('request', count)
  await add.getByRole('button', { name: '提交' }).click()
  await add.getByText('请输入姓名').waitFor()
  await add.getByText('请输入单位名称').waitFor()
  await shot(page, 'inspector-add-rules')
  // opened again, the dialog shows no messages of the earlier attempt
  await add.getByRole('button', { name: '取消' }).click()
  await add.waitFor({ state: 'hidden' })
  await page.getByRole('button', { name: '新增' }).click()
  await add.waitFor()
  await add.locator('.el-form-item__error').first().waitFor({ state: 'detached' })
  const fields = add.locator('.el-form-item')
  await fields.filter({ hasText: '姓名' }).first().locator('input').fill('张三')
  await fields.filter({ hasText: '单位名称' }).locator('input').fill('市场监管局')
  await fields.filter({ hasText: '执法证编号' }).locator('input').fill('A001')
  await add.getByRole('button', { name: '提交' }).click()
  await answerBox(page, '确认提交吗？', '取消')
  assert.ok(await add.isVisible())
  assert.equal(sent, 0)
  const params = await paramsOf(page, '/addInspactor', async () => {
    await add.getByRole('button', { name: '提交' }).click()
    await answerBox(page, '确认提交吗？', '确定')
  })
  page.off('request', count)
  const rec = JSON.parse(params.get('inspactor'))
  assert.deepEqual(Object.keys(rec), ['ID', 'Seq', 'Number', 'Dept', 'Name', 'Gender', 'StaffType', 'Rank', 'Phone',
    'Catagory', 'Catagory1', 'EnforcementType', 'Validity', 'IsLeader', 'Paused'])
  assert.equal(rec.Gender, '女')  // no choice made
  assert.equal(rec.IsLeader, false)
  await add.waitFor({ state: 'hidden' })
  await page.locator(ROWS, { hasText: '张三' }).waitFor()
  await toastShown(page, '保存成功')
  await shot(page, 'inspector-added')
})

test('editing an inspector keeps the row and sends the changes', async () => {
  await (await rowButton(page, '张三', '编辑')).click()
  const edit = dialog('编辑执法人员信息')
  await edit.waitFor()
  assert.ok(await edit.locator('.el-radio', { hasText: '女' }).locator('.is-checked').count() > 0)
  await edit.locator('.el-form-item', { hasText: '单位电话' }).locator('input').fill('5550001')
  await edit.locator('.el-radio', { hasText: '男' }).click()
  await edit.locator('.el-form-item', { hasText: '组长' }).locator('.el-checkbox').click()
  await shot(page, 'inspector-edit')
  const params = await paramsOf(page, '/editInspactor', async () => {
    await edit.getByRole('button', { name: '提交' }).click()
    await answerBox(page, '确认提交吗？', '确定')
  })
  const rec = JSON.parse(params.get('inspactor'))
  assert.ok(rec.ID > 0)
  assert.equal(rec.Gender, '男')
  assert.equal(rec.IsLeader, true)
  assert.equal(rec.Phone, '5550001')
  await page.locator(ROWS, { hasText: '5550001' }).waitFor()
  await toastShown(page, '保存成功')
  const cells = await page.locator(ROWS, { hasText: '张三' }).locator('td').allInnerTexts()
  assert.ok(cells.map((c) => c.trim()).includes('是'))
})

test('paging asks for the chosen page and shows the answer', async () => {
  const more = []
  for (let i = 1; i <= 14; i++) more.push({ Name: '人员' + String(i).padStart(2, '0'), Dept: '一所', Number: 'N' + i })
  await addInspectors(page, more)
  await page.getByRole('button', { name: '查询' }).click()
  await page.locator('.el-pagination__total', { hasText: '15' }).waitFor()
  assert.equal(await page.locator(ROWS).count(), 10)
  const params = await paramsOf(page, '/allInspector', () => page.locator('.el-pager li', { hasText: '2' }).click())
  assert.deepEqual(JSON.parse(params.get('pagger')), { total: 15, pageSize: 10, currentPage: 2 })
  await page.waitForFunction(() => document.querySelectorAll('.el-table__body-wrapper .el-table__body tr').length === 5)
  // a search keeps the current page
  const again = await paramsOf(page, '/allInspector', () => page.getByRole('button', { name: '查询' }).click())
  assert.equal(JSON.parse(again.get('pagger')).currentPage, 2)
  assert.equal(again.get('name'), '')
  // the search fields match any part of a value
  assert.equal(again.get('match'), 'part')
  // Enter in a search field searches too
  const entered = await paramsOf(page, '/allInspector', () => page.getByPlaceholder('电话').press('Enter'))
  assert.equal(JSON.parse(entered.get('pagger')).currentPage, 2)
  await shot(page, 'inspector-page2')
})

test('deleting one inspector and then a selection', async () => {
  const before = await page.locator(ROWS).count()
  const row = page.locator(ROWS).first()
  const name = (await row.locator('td').nth(4).innerText()).trim()
  const one = await paramsOf(page, '/delIns', async () => {
    await (await rowButton(page, name, '删除')).click()
    await answerBox(page, '确认删除该记录吗?', '确定')
  })
  assert.match(one.get('id'), /^\d+$/)
  await page.waitForFunction((n) => document.querySelectorAll('.el-table__body-wrapper .el-table__body tr').length === n, before - 1)
  await toastShown(page, '删除成功')
  assert.ok(!(await tableNames(page, 5)).map((s) => s.trim()).includes(name))

  const batch = page.getByRole('button', { name: '批量删除' })
  assert.ok(await batch.isDisabled())
  const boxes = page.locator(ROWS + ' .el-checkbox')
  await boxes.nth(0).click()
  await boxes.nth(1).click()
  assert.ok(await batch.isEnabled())
  const many = await paramsOf(page, '/delIns', async () => {
    await batch.click()
    await answerBox(page, '确认删除选中的2条记录吗？', '确定')
  })
  assert.match(many.get('id'), /^\d+,\d+$/)
  await page.waitForFunction((n) => document.querySelectorAll('.el-table__body-wrapper .el-table__body tr').length === n, before - 3)
  await toastShown(page, '删除成功')
  await shot(page, 'inspector-deleted')
})

test('a refused import shows the service message and marks the file failed', async () => {
  const cases = [
    // an Excel 97-2003 file (a compound file) with a workbook's name
    ['lotvane-e2e-old.xlsx', async (file) => fs.writeFileSync(file, Buffer.concat([Buffer.from('d0cf11e0a1b11ae1', 'hex'), Buffer.alloc(1024)])), '这是.xls或.et格式的文件：请用Excel或WPS另存为.xlsx后导入'],
    // a text file: read as CSV, which has no header
    ['lotvane-e2e-text.xlsx', async (file) => fs.writeFileSync(file, 'not a workbook'), '未找到表头“姓名”：请使用下载模板的格式'],
    // a workbook with its header row only
    ['lotvane-e2e-header.xlsx', (file) => workbook(file, ['序号', '执法证件编号', '单位名称', '姓名'], []), '导入失败']
  ]
  for (const [name, make, message] of cases) {
    const file = path.join(os.tmpdir(), name)
    await make(file)
    await page.locator('.el-upload__input').setInputFiles(file)
    await page.locator('.el-upload-list__item.is-fail', { hasText: name }).waitFor()
    await toastShown(page, message)
    assert.equal(await page.locator('.el-upload-list__item.is-success', { hasText: name }).count(), 0)
    fs.rmSync(file, { force: true })
  }
  await shot(page, 'inspector-import-refused')
})

test('importing an inspector workbook shows the count and reloads the table', async () => {
  const total = async () => Number((await page.locator('.el-pagination__total').innerText()).replace(/\D/g, ''))
  const before = await total()
  // a name as long as an office gives its workbooks
  const name = 'lotvane-e2e-inspectors-2026年第一季度全市执法人员名录（含新入职与调岗人员）.xlsx'
  const file = path.join(os.tmpdir(), name)
  await workbook(file, ['序号', '执法证件编号', '单位名称', '姓名', '性别', '单位电话'],
    [['1', 'X9001', '二所', '导入甲', '男', '111'], ['2', 'X9002', '二所', '导入乙', '女', '222']])
  await page.locator('.el-upload__input').setInputFiles(file)
  await page.locator('.el-upload-list__item.is-success', { hasText: 'lotvane-e2e-inspectors-' }).waitFor()
  await toastShown(page, '成功导入2条数据.')
  // The file's name under the import button leaves 下载模板 whole, even narrow.
  await page.setViewportSize({ width: 1024, height: 700 })
  const template = page.getByRole('button', { name: '下载模板' })
  await template.scrollIntoViewIfNeeded()
  assert.ok(await template.evaluate((b) => {
    const r = b.getBoundingClientRect()
    const card = b.closest('.el-card').getBoundingClientRect()
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)
    return r.left >= card.left && r.right <= card.right && !!hit && b.contains(hit)
  }))
  await shot(page, 'inspector-import-long-name')
  await page.setViewportSize({ width: 1600, height: 1000 })
  // the answer's detail under the search bar (a service that matches records
  // by their code counts the updated and unchanged ones instead of replacing)
  await page.locator('.import-result', { hasText: /新增2条，(替换0条|更新0条，未变0条)/ }).waitFor()
  // the new total without pressing 查询
  await page.locator('.el-pagination__total', { hasText: String(before + 2) }).waitFor()
  await page.getByPlaceholder('姓名').fill('导入甲')
  const found = await answerOf(page, '/allInspector', () => page.getByRole('button', { name: '查询' }).click())
  // the current page may be past the filtered list's end; go to page 1
  if (found.data.length === 0) await page.locator('.el-pager li', { hasText: '1' }).click()
  await page.locator(ROWS, { hasText: 'X9001' }).waitFor()
  await shot(page, 'inspector-imported')
  fs.rmSync(file, { force: true })
})

test('the merchant page: rules, adding, editing, deleting and importing', async () => {
  await openMenu(page, '市场主体库')
  await page.getByPlaceholder('营业执照').waitFor()
  await page.getByRole('button', { name: '新增' }).click()
  const add = dialog('新增市场主体信息')
  await add.getByRole('button', { name: '提交' }).click()
  await add.getByText('请输入组织机构代码').waitFor()
  await add.getByText('请输入姓名').waitFor()
  await add.locator('.el-form-item', { hasText: '企业名称' }).locator('input').fill('甲店')
  await add.locator('.el-form-item', { hasText: '组织机构代码' }).locator('input').fill('91X')
  await add.locator('.el-form-item', { hasText: '具体地址' }).locator('input').fill('北街1号')
  const params = await paramsOf(page, '/addMerchant', async () => {
    await add.getByRole('button', { name: '提交' }).click()
    await answerBox(page, '确认提交吗？', '确定')
  })
  assert.deepEqual(Object.keys(JSON.parse(params.get('merchant'))),
    ['ID', 'Seq', 'Area', 'Number', 'Name', 'LegalPerson', 'Address', 'Phone', 'RiskClass', 'AssignCount'])
  await page.locator(ROWS, { hasText: '甲店' }).waitFor()
  await toastShown(page, '保存成功')

  await (await rowButton(page, '甲店', '编辑')).click()
  const edit = dialog('编辑市场主体信息')
  await edit.locator('.el-form-item', { hasText: '法人姓名' }).locator('input').fill('李四')
  await edit.getByRole('button', { name: '提交' }).click()
  await answerBox(page, '确认提交吗？', '确定')
  await page.locator(ROWS, { hasText: '李四' }).waitFor()
  await toastShown(page, '保存成功')
  await shot(page, 'merchant-edited')

  // The credit-risk class: chosen in the dialog, shown in its column.
  const row = page.locator(ROWS, { hasText: '甲店' })
  assert.ok((await row.locator('td').allInnerTexts()).map((t) => t.trim()).includes('未分类'))
  await (await rowButton(page, '甲店', '编辑')).click()
  await edit.locator('.el-form-item', { hasText: '信用风险等级' }).locator('.el-radio', { hasText: 'C' }).click()
  const classed = await paramsOf(page, '/editMerchant', async () => {
    await edit.getByRole('button', { name: '提交' }).click()
    await answerBox(page, '确认提交吗？', '确定')
  })
  assert.equal(JSON.parse(classed.get('merchant')).RiskClass, 'C')
  await page.waitForFunction(() => [...document.querySelectorAll('.el-table__body-wrapper .el-table__body tr')]
    .some((tr) => tr.innerText.includes('甲店') && [...tr.querySelectorAll('td')].some((td) => td.innerText.trim() === 'C')))
  await toastShown(page, '保存成功')

  const file = path.join(os.tmpdir(), 'lotvane-e2e-merchants.xlsx')
  await workbook(file, ['序号', '所属地区', '统一社会信用代码/组织机构代码', '企业名称', '法人姓名', '具体地址', '联系电话'],
    [['1', '东区', 'M001', '导入商店', '王五', '南街2号', '333']])
  await page.locator('.el-upload__input').setInputFiles(file)
  await page.locator('.el-upload-list__item.is-success').waitFor()
  await page.locator(ROWS, { hasText: '导入商店' }).waitFor()
  await toastShown(page, '成功导入1条数据.')
  await page.locator('.import-result.el-alert--success', { hasText: '新增1条' }).waitFor()
  // An import with notes is shown as a warning, its notes listed.
  await workbook(file, ['序号', '所属地区', '统一社会信用代码/组织机构代码', '企业名称', '法人姓名', '具体地址', '联系电话'],
    [['1', '东区', 'M001', '导入商店', '王五', '南街2号', '333'], ['2', '西区', 'M002', '', '赵六', '', '']])
  await page.locator('.el-upload__input').setInputFiles(file)
  await page.locator('.import-result.el-alert--warning', { hasText: '第3行：企业名称为空，未导入' }).waitFor()
  fs.rmSync(file, { force: true })

  // The class filter: C finds 甲店 alone, 未分类 the imported one.
  const filterBy = async (text) => {
    const listed = page.waitForResponse((r) => new URL(r.url()).pathname === '/allMc')
    await page.locator('.filters .el-select').click()
    await page.locator('.el-select-dropdown__item:visible', { hasText: text }).click()
    return new URL((await listed).url()).searchParams.get('riskClass')
  }
  assert.equal(await filterBy('C'), 'C')
  await page.waitForFunction(() => {
    const rows = [...document.querySelectorAll('.el-table__body-wrapper .el-table__body tr')]
    return rows.length === 1 && rows[0].innerText.includes('甲店')
  })
  assert.equal(await filterBy('未分类'), 'none')
  await page.waitForFunction(() => {
    const rows = [...document.querySelectorAll('.el-table__body-wrapper .el-table__body tr')]
    return rows.length === 1 && rows[0].innerText.includes('导入商店')
  })
  await shot(page, 'merchant-class-filter')
  await page.locator('.filters .el-select').hover()
  await page.locator('.filters .el-select .el-input__icon').click()
  await page.waitForFunction(() => document.querySelectorAll('.el-table__body-wrapper .el-table__body tr').length === 2)

  await (await rowButton(page, '甲店', '删除')).click()
  await answerBox(page, '确认删除该记录吗?', '确定')
  await page.locator(ROWS, { hasText: '甲店' }).waitFor({ state: 'detached' })
  await toastShown(page, '删除成功')
  await shot(page, 'merchant')
})

// Needs the service to honour the edit's "clear" list.
test('an edit that empties fields sends them as cleared and the row shows them empty', async () => {
  await addMerchants(page, [{ Name: '乙店', Number: '92Y', LegalPerson: '赵六', Phone: '5551234', Address: '西街3号' }])
  await page.getByPlaceholder('名称').fill('乙店')
  await page.getByPlaceholder('名称').press('Enter')
  await page.waitForFunction(() => document.querySelectorAll('.el-table__body-wrapper .el-table__body tr').length === 1)
  await (await rowButton(page, '乙店', '编辑')).click()
  const edit = dialog('编辑市场主体信息')
  await edit.locator('.el-form-item', { hasText: '联系电话' }).locator('input').fill('')
  await edit.locator('.el-form-item', { hasText: '具体地址' }).locator('input').fill('')
  const params = await paramsOf(page, '/editMerchant', async () => {
    await edit.getByRole('button', { name: '提交' }).click()
    await answerBox(page, '确认提交吗？', '确定')
  })
  assert.equal(params.get('clear'), 'Address,Phone')
  const rec = JSON.parse(params.get('merchant'))
  assert.equal(rec.Phone, '')
  assert.equal(rec.LegalPerson, '赵六')
  await page.waitForFunction(() => {
    const row = document.querySelector('.el-table__body-wrapper .el-table__body tr')
    return row && !row.innerText.includes('5551234')
  })
  await toastShown(page, '保存成功')
  const cells = (await page.locator(ROWS).first().locator('td').allInnerTexts()).map((c) => c.trim())
  assert.equal(cells[6], '')
  assert.equal(cells[7], '')
})

// The service takes records of up to 64 Ki Chinese characters (1 MiB sent,
// percent-encoded); this one is past that.
test('a record past the service limit shows its message and keeps the dialog open', async () => {
  await page.getByRole('button', { name: '新增' }).click()
  const add = dialog('新增市场主体信息')
  await add.waitFor()
  await add.locator('.el-form-item', { hasText: '企业名称' }).locator('input').fill('丙店')
  await add.locator('.el-form-item', { hasText: '组织机构代码' }).locator('input').fill('93Z')
  await add.locator('.el-form-item', { hasText: '具体地址' }).locator('input').fill('长'.repeat(120000))
  const [answer] = await Promise.all([
    page.waitForResponse((r) => new URL(r.url()).pathname === '/addMerchant'),
    (async () => {
      await add.getByRole('button', { name: '提交' }).click()
      await answerBox(page, '确认提交吗？', '确定')
    })()
  ])
  assert.equal(answer.status(), 413)
  const body = await answer.json()
  assert.equal(body.success, false)
  await toastShown(page, body.msg)
  assert.ok(await add.isVisible())
  await add.getByRole('button', { name: '取消' }).click()
})

test('a refused delete shows the service message, with 删除失败 in front on the inspector page', async () => {
  const cases = [
    // [menu, route, toast]
    ['执法人员库', '/delIns', '删除失败：已被引用'],
    ['市场主体库', '/delMc', '：已被引用']
  ]
  await addInspectors(page, [{ Name: '待删甲', Dept: '一所', Number: 'D1' }])
  await addMerchants(page, [{ Name: '待删店', Number: 'D9' }])
  for (const [menu, route, toast] of cases) {
    await openMenu(page, menu)
    await page.locator(ROWS).first().waitFor()
    const refuse = (r) => r.fulfill({ status: 200, contentType: 'application/json',
      body: JSON.stringify({ success: false, code: 1, msg: '：已被引用', data: null }) })
    await page.route('**' + route + '?*', refuse)
    const rows = await page.locator(ROWS).count()
    await forgetToasts(page)
    const answer = page.waitForResponse((r) => new URL(r.url()).pathname === route)
    await page.locator('.el-table__fixed-right .el-table__body tr').first().getByRole('button', { name: '删除' }).click()
    await answerBox(page, '确认删除该记录吗?', '确定')
    await answer
    // one message, the service's with the page's prefix
    assert.equal(await toastShown(page, '已被引用'), toast)
    assert.deepEqual((await shownToasts(page)).filter((m) => m.includes('已被引用')), [])
    assert.equal(await page.locator(ROWS).count(), rows)
    await page.unroute('**' + route + '?*', refuse)
  }
})
