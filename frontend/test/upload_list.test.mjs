import { test } from 'node:test'
import assert from 'node:assert/strict'
import { keepLastFile } from '../src/views/registers/upload_list.js'

const entry = (name, status) => ({ name, status })

test('keepLastFile leaves the new file and the uploads still under way', () => {
  const cases = [
    // [list before the change (the changed file last), names kept]
    [[entry('a', 'success'), entry('b', 'fail'), entry('new', 'ready')], ['new']],
    [[entry('a', 'uploading'), entry('b', 'success'), entry('new', 'ready')], ['a', 'new']],
    [[entry('new', 'ready')], ['new']],
    // an answer arriving changes nothing: the list stays as it is
    [[entry('a', 'success'), entry('b', 'success')], ['a', 'b']],
    [[entry('a', 'success'), entry('b', 'fail')], ['a', 'b']]
  ]
  for (const [list, want] of cases) {
    const names = list.map((f) => f.name)
    keepLastFile(list[list.length - 1], list)
    assert.deepEqual(list.map((f) => f.name), want, names.join(','))
  }
})
