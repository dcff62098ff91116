// The print plugin: `$print(target, options)` on every view prints one element
// (a selector, an element or a view) through a hidden inline frame that gets
// the page's styles and the element's markup with the live form values.
// options.noPrint: selector of elements left out (default ".no-print").
// The frame has a plain white background and prints on A4.

function resolveTarget(target) {
  if (typeof target === 'string') return document.querySelector(target)
  if (target && target.$el) return target.$el
  return target
}

function pageStyles(noPrint) {
  var html = ''
  var nodes = document.querySelectorAll('style,link')
  for (var i = 0; i < nodes.length; i++) html += nodes[i].outerHTML
  // The page's background picture belongs to the screen, not the paper;
  // the page's full height (for its frame) too. The paper is A4.
  return html + '<style>' + noPrint + '{display:none;}html,body{background:#fff none !important;height:auto !important;}' +
    '@page{size:A4;margin:15mm;}</style>'
}

// Writes the live state of every form control into its markup.
function freezeFormValues() {
  var inputs = document.querySelectorAll('input')
  for (var i = 0; i < inputs.length; i++) {
    var el = inputs[i]
    if (el.type === 'checkbox' || el.type === 'radio') {
      if (el.checked) el.setAttribute('checked', 'checked')
      else el.removeAttribute('checked')
    } else {
      el.setAttribute('value', el.value)
    }
  }
  var areas = document.querySelectorAll('textarea')
  for (var j = 0; j < areas.length; j++) areas[j].innerHTML = areas[j].value
  var selects = document.querySelectorAll('select')
  for (var k = 0; k < selects.length; k++) {
    if (selects[k].multiple) continue
    var opts = selects[k].options
    for (var m = 0; m < opts.length; m++) {
      if (m === selects[k].selectedIndex) opts[m].setAttribute('selected', 'selected')
      else opts[m].removeAttribute('selected')
    }
  }
}

function printFrame(frame) {
  setTimeout(function () {
    try {
      var win = frame.contentWindow
      win.focus()
      var done = false
      try {
        done = win.document.execCommand('print', false, null)
      } catch (e) {
        done = false
      }
      if (!done) win.print()
      win.close()
    } catch (e) {
      console.error(e)
    }
    setTimeout(function () {
      if (frame.parentNode) frame.parentNode.removeChild(frame)
    }, 1000)
  }, 100)
}

export function print(target, options) {
  var el = resolveTarget(target)
  if (!el) return
  var noPrint = (options && options.noPrint) || '.no-print'
  var styles = pageStyles(noPrint)
  freezeFormValues()
  var markup = el.outerHTML
  try {
    var frame = document.createElement('iframe')
    frame.id = 'myIframe'
    frame.setAttribute('style', 'position:absolute;width:0;height:0;top:-10px;left:-10px;')
    document.body.appendChild(frame)
    var doc = frame.contentWindow.document
    doc.open()
    // Standards mode: without a doctype the frame's tables would not take
    // the font size of the text around them.
    doc.write('<!DOCTYPE html>' + styles + markup)
    doc.close()
    var started = false
    var once = function () {
      if (started) return
      started = true
      printFrame(frame)
    }
    if (frame.attachEvent) frame.attachEvent('onload', once)
    else frame.onload = once
    setTimeout(once, 1000)
  } catch (e) {
    console.error(e)
  }
}

export default {
  install: function (Vue) {
    Vue.prototype.$print = print
  }
}
