// What the two register pages share: the paged list with its search, single
// and batch delete, the add/edit dialogs with validation and a confirmation
// box, and the import widget. A page supplies listCall, removeCall, editCall,
// addCall, rowToForm, emptyForm and deleteFailPrefix.
import pagedList from '../paged_list'
import { uploadAnswer } from '../../api/api'
import { parseBody } from '../../api/answer'

export default {
  mixins: [pagedList],
  data() {
    return {
      editFormVisible: false,
      editLoading: false,
      editOriginal: {},
      addFormVisible: false,
      addLoading: false
    }
  },
  methods: {
    handleFilter() {
      this.getList()
    },
    removeIds(question, ids) {
      this.$confirm(question, '提示', { type: 'warning' }).then(() => {
        this.listLoading = true
        this.removeCall({ id: ids }, { failPrefix: this.deleteFailPrefix }).then(() => {
          this.listLoading = false
          this.$message({ message: '删除成功', type: 'success' })
          this.getList()
        }, () => {
          this.listLoading = false
        })
      }).catch(() => {})
    },
    handleDel(index, row) {
      this.removeIds('确认删除该记录吗?', row.ID)
    },
    batchRemove() {
      const ids = this.sels.map((item) => item.ID).toString()
      this.removeIds('确认删除选中记录吗？', ids)
    },
    // A dialog opens without the rule messages of an earlier attempt.
    clearRuleMessages(formRef) {
      this.$nextTick(() => {
        const form = this.$refs[formRef]
        if (!form) return
        form.fields.forEach((field) => {
          field.validateState = ''
          field.validateMessage = ''
        })
      })
    },
    handleEdit(index, row) {
      this.editOriginal = Object.assign({}, row)
      this.editForm = this.rowToForm(row)
      this.editFormVisible = true
      this.clearRuleMessages('editForm')
    },
    handleAdd() {
      this.addForm = this.emptyForm()
      this.addFormVisible = true
      this.clearRuleMessages('addForm')
    },
    // Validates, asks, sends; keeps the dialog open on failure.
    submit(formRef, busyKey, call, onSuccess) {
      this.$refs[formRef].validate((valid) => {
        if (!valid) return
        this.$confirm('确认提交吗？', '提示', {}).then(() => {
          this[busyKey] = true
          call(this[formRef]).then((res) => {
            this[busyKey] = false
            this.$message({ message: res.msg, type: 'success' })
            onSuccess()
            this.getList()
          }, () => {
            this[busyKey] = false
          })
        }).catch(() => {})
      })
    },
    editSubmit() {
      this.submit('editForm', 'editLoading', this.editCall, () => {
        this.editFormVisible = false
      })
    },
    addSubmit() {
      this.submit('addForm', 'addLoading', this.addCall, () => {
        this.addFormVisible = false
      })
    },
    // The upload widget's answers: the envelope decides, not the HTTP status
    // alone. A failure marks the file's entry failed and shows the message;
    // a success shows the count and reloads the table.
    uploadSuccess(res, file) {
      uploadAnswer(200, res).then((env) => {
        this.$message({ message: env.msg, type: 'success' })
        this.getList()
      }, () => {
        file.status = 'fail'
      })
    },
    uploadError(err, file, fileList) {
      // The widget drops a failed file from its list; show it, marked failed.
      file.status = 'fail'
      fileList.push(file)
      const text = err && err.message ? String(err.message).replace(/^\d+ /, '') : ''
      uploadAnswer(err ? err.status || 0 : 0, parseBody(text)).catch(() => {})
    }
  }
}
