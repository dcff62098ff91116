// A list page that shows one page of a paged list at a time: loading it,
// paging, and the selected rows. A page supplies listCall (the list request
// for its current pagger) and a pagger in its data. A failed load keeps the
// rows shown (the API module has told the user) and stops the spinner.
export default {
  data() {
    return {
      rows: [],
      sels: [],
      listLoading: false
    }
  },
  methods: {
    getList() {
      this.listLoading = true
      return this.listCall().then((res) => {
        this.listLoading = false
        this.rows = res.data || []
        if (res.pagger) this.pagger = res.pagger
      }, () => {
        this.listLoading = false
      })
    },
    handleSizeChange(size) {
      this.pagger.pageSize = size
      this.getList()
    },
    handleCurrentChange(page) {
      this.pagger.currentPage = page
      this.getList()
    },
    selsChange(sels) {
      this.sels = sels
    }
  }
}
