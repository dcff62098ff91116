// The import widget's file list shows the latest file only: when a file is
// picked, the finished entries before it go. Entries still uploading stay, so
// that their answers still reach the page.

function finished(file) {
  return file.status === 'success' || file.status === 'fail'
}

// Called with the widget's own list when a file changes state; `file` has
// status "ready" when it was just picked.
export function keepLastFile(file, fileList) {
  if (file.status !== 'ready') return
  for (let i = fileList.length - 1; i >= 0; i--) {
    if (fileList[i] !== file && finished(fileList[i])) fileList.splice(i, 1)
  }
}
