// After a file was written by the service (an export or a backup): tells the
// user its name and offers it as a download. On the desktop the service has
// already opened it with its application; in a browser the link is the way
// to the file.
import { downloadUrl } from '../../api/api'

// The link that fetches the export `name` written before through `route`.
export function fileLink(route, name) {
  return downloadUrl(route, { file: name })
}

// vm: the page; route: the route that wrote the file; res: its success envelope.
export function offerFile(vm, route, res) {
  const h = vm.$createElement
  const name = res.data
  vm.$notify({
    title: res.msg,
    type: 'success',
    duration: 8000,
    message: h('div', { class: 'export-note' }, [
      h('div', { class: 'export-name' }, name),
      h('a', { class: 'export-download', attrs: { href: fileLink(route, name), download: name } }, '下载')
    ])
  })
}
