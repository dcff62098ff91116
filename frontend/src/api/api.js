// The API module: one function per service route. Each takes one object of
// parameters, sends them as the query string of a GET request and returns a
// promise of the answer's envelope ({msg, code, success, data, pagger}).
import axios from 'axios'
import { serializeParams } from './params'

export const base = 'http://127.0.0.1:8081'

const http = axios.create({ paramsSerializer: serializeParams })

function get(route) {
  return function (params) {
    return http.get(base + route, { params: params }).then(function (res) { return res.data })
  }
}

export const requestLogin = get('/login')
export const changePwd = get('/changePwd')
export const getConfigs = get('/cfgs')
export const saveCfg = get('/saveCfg')
export const doAssign = get('/assign')
export const getLeaderList = get('/leaders')
export const getInspectorList = get('/allInspector')
export const editInspactor = get('/editInspactor')
export const addInspactor = get('/addInspactor')
export const removeInspactor = get('/delIns')
export const getMerchantList = get('/allMc')
export const editMerchant = get('/editMerchant')
export const addMerchant = get('/addMerchant')
export const removeMerchant = get('/delMc')
export const getInspactHisList = get('/allHis')
export const showHis = get('/showHis')
export const openDoc = get('/openDoc')

// The spreadsheet imports are multipart uploads by the upload widgets.
export const importInspectorUrl = '/imptInspector'
export const importMerchantUrl = '/imptMc'
