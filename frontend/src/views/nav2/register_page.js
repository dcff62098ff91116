// What the two register pages share: the paged list, single and batch
// delete, and the add/edit dialogs with validation and a confirmation box. A
// page supplies listCall, removeCall, editCall, addCall, rowToForm, emptyForm
// and deleteFailPrefix.
import pagedList from '../paged_list'

export default {
  mixins: [pagedList],
  data() {
    return {
      editFormVisible: false,
      editLoading: false,
      addFormVisible: false,
      addLoading: false
    }
  },
  methods: {
    removeIds(question, ids) {
      this.$confirm(question, '提示', { type: 'warning' }).then(() => {
        this.listLoading = true
        this.removeCall({ id: ids }).then((res) => {
          this.listLoading = false
          if (res.success) {
            this.$message({ message: '删除成功', type: 'success' })
            this.getList()
          } else {
            this.$message({ message: this.deleteFailPrefix + res.msg, type: 'error' })
          }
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
    handleEdit(index, row) {
      this.editFormVisible = true
      this.editForm = this.rowToForm(row)
    },
    handleAdd() {
      this.addFormVisible = true
      this.addForm = this.emptyForm()
    },
    // Validates, asks, sends; keeps the dialog open on failure.
    submit(formRef, busyKey, call, onSuccess) {
      this.$refs[formRef].validate((valid) => {
        if (!valid) return
        this.$confirm('确认提交吗？', '提示', {}).then(() => {
          this[busyKey] = true
          call(this[formRef]).then((res) => {
            this[busyKey] = false
            if (res.success) {
              this.$message({ message: res.msg, type: 'success' })
              onSuccess()
              this.getList()
            } else {
              this.$message({ message: res.msg, type: 'error' })
            }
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
        this.$refs.addForm.resetFields()
        this.addFormVisible = false
      })
    }
  }
}
