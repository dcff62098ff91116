// The API module's query serialisation is part of the wire format.
import test from 'node:test'
import assert from 'node:assert/strict'
import { serializeParams } from '../src/api/params.js'

test('serializeParams', () => {
  const cases = [
    // paging block as one JSON parameter, members in the object's order
    [{ name: '', phone: '', pagger: { currentPage: 1, pageSize: 10, total: 0 }, t: 5 },
      'name=&phone=&pagger=%7B%22currentPage%22:1,%22pageSize%22:10,%22total%22:0%7D&t=5'],
    // null and undefined are left out, empty text is kept
    [{ a: null, b: undefined, c: '' }, 'c='],
    // kept characters, space as "+", others percent-encoded
    [{ q: 'a@b:c$d,e[f]g h' }, 'q=a@b:c$d,e[f]g+h'],
    [{ q: '&=?/#+%' }, 'q=%26%3D%3F%2F%23%2B%25'],
    // non-ASCII text as UTF-8 percent escapes
    [{ name: '张三' }, 'name=%E5%BC%A0%E4%B8%89'],
    // comma-joined identities stay readable
    [{ id: '3,7,12' }, 'id=3,7,12'],
    // numbers and booleans as their text
    [{ GROUP_COUNT: 3, ok: false }, 'GROUP_COUNT=3&ok=false'],
    // a record with nested text
    [{ merchant: { ID: 0, Name: 'A&B' } }, 'merchant=%7B%22ID%22:0,%22Name%22:%22A%26B%22%7D'],
    [{}, ''],
    [undefined, '']
  ]
  for (const [params, want] of cases) assert.equal(serializeParams(params), want, JSON.stringify(params))
})

test('serializeParams round-trips through a standard query parser', () => {
  const pagger = { currentPage: 3, pageSize: 20, total: 57 }
  const text = serializeParams({ pagger, name: 'x y', t: 1 })
  const parsed = new URLSearchParams(text)
  assert.deepEqual(JSON.parse(parsed.get('pagger')), pagger)
  assert.equal(parsed.get('name'), 'x y')
})
