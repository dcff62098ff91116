// Puts a text on the clipboard from a click: IE 11's clipboardData where it
// exists, else the selection of a hidden text area and the copy command.
// Returns whether the engine said it copied.
export function copyText(text) {
  if (window.clipboardData && window.clipboardData.setData) {
    return !!window.clipboardData.setData('Text', text)
  }
  const area = document.createElement('textarea')
  area.value = text
  area.setAttribute('readonly', '')
  area.style.position = 'absolute'
  area.style.left = '-9999px'
  document.body.appendChild(area)
  area.select()
  let done = false
  try {
    done = document.execCommand('copy')
  } catch (e) {
    done = false
  }
  document.body.removeChild(area)
  return done
}
