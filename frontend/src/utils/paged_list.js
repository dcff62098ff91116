// A list page that shows one page of a paged list at a time: loading it,
// paging (with ListPager.vue), and the selected rows. A page supplies
// listCall (the list request for its current pager). A failed load keeps the
// rows shown (the API module has told the user) and stops the spinner.
// listLoaded turns true with the first answer: what acts on the list as a
// whole waits for it.
import ListPager from '../components/ListPager.vue'

export default {
  components: { ListPager },
  data() {
    return {
      rows: [],
      sels: [],
      pager: { currentPage: 1, pageSize: 10, total: 0 },
      listLoading: false,
      listLoaded: false
    }
  },
  created() {
    this.getList()
  },
  methods: {
    getList() {
      this.listLoading = true
      return this.listCall().then((res) => {
        this.listLoading = false
        this.listLoaded = true
        this.rows = res.data || []
        if (res.pagger) this.pager = res.pagger
      }, () => {
        this.listLoading = false
      })
    },
    handleSizeChange(size) {
      this.pager.pageSize = size
      this.getList()
    },
    handleCurrentChange(page) {
      this.pager.currentPage = page
      this.getList()
    },
    selsChange(sels) {
      this.sels = sels
    }
  }
}
