// After a file was written by the service (an export or a backup): tells the
// user its name and offers it as a download. On the desktop the service has
// already opened it with its application; in a browser the link is the way
// to the file. The notice stays until the user closes it, so that the link
// is there when wanted.
import { downloadUrl, keepFile } from '../api/api'
import { inProgramWindow } from '../session'

// Fetches the file at `href` (an address of downloadUrl or fileUrl) as the
// engine allows. In a browser a link's click with the download attribute
// does it (the service answers an attachment, so an engine without the
// attribute saves it too). The program's window has no downloads a clerk
// could find (and IE 11's control ignores the attribute), so there the
// service keeps the file next to the data and opens it on the desktop, and a
// notice tells where it lies.
export function fetchFile(vm, href, name) {
  if (inProgramWindow()) return keepInProgram(vm, href)
  const a = document.createElement('a')
  a.href = href
  a.download = name
  document.body.appendChild(a)
  a.click()
  document.body.removeChild(a)
}

function keepInProgram(vm, href) {
  keepFile(href).then((res) => {
    vm.$notify({ title: res.msg, message: res.data, type: 'success', duration: 8000 })
  }, () => {})
}

// A click on a link to a file (下载, 导出): in the program's window it goes
// through the service as in fetchFile; in a browser the link does it.
export function takeFile(vm, event, href) {
  if (!inProgramWindow()) return
  event.preventDefault()
  keepInProgram(vm, href)
}

// The link that fetches the export `name` written before through `route`.
export function fileLink(route, name) {
  return downloadUrl(route, { file: name })
}

// The notice's title: the service's message, whose note on the folder the
// file was saved in (when it could not be opened on the desktop) concerns
// only a user at that desktop, i.e. in the program's window.
export function noticeTitle(msg, inWindow) {
  const text = String(msg || '')
  if (inWindow) return text
  const cut = text.indexOf('，')
  return cut > 0 && text.indexOf('目录', cut) > 0 ? text.slice(0, cut) : text
}

// Shows a notice that stays until closed: `title`, then `name` and a 下载
// link to `href`.
export function offerDownload(vm, title, name, href) {
  const h = vm.$createElement
  vm.$notify({
    title: title,
    type: 'success',
    duration: 0,
    message: h('div', { class: 'export-note' }, [
      h('div', { class: 'export-name' }, name),
      h('a', { class: 'export-download', attrs: { href: href, download: name }, on: { click: (e) => takeFile(vm, e, href) } }, '下载')
    ])
  })
}

// vm: the page; route: the route that wrote the file; res: its success envelope.
export function offerFile(vm, route, res) {
  offerDownload(vm, noticeTitle(res.msg, inProgramWindow()), res.data, fileLink(route, res.data))
}

// The link that fetches the result document of the draw `id` (only that
// draw's own document: the service finds it by the id).
export function documentLink(id) {
  return downloadUrl('/openDoc', { id: id })
}

// After 打开 failed (the page is in a browser, or the desktop has no
// application for .docx): the draw's document as a download instead. The
// failure itself has been told by the API module. Nothing when the draw has
// no document or the session is gone.
export function offerDocument(vm, draw, failure) {
  if (!draw || !draw.ID || !draw.DocName || (failure && failure.auth)) return
  offerDownload(vm, '文档未能在本机打开，可以下载', draw.DocName, documentLink(draw.ID))
}
