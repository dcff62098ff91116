// Production build of the front-end into dist/: index.html, favicon.ico and
// static/{css,js,fonts,img} with content hashes. Everything, libraries
// included, is transpiled to ES5 for older HTML engines.
'use strict'
const path = require('path')
const { VueLoaderPlugin } = require('vue-loader')
const HtmlWebpackPlugin = require('html-webpack-plugin')
const MiniCssExtractPlugin = require('mini-css-extract-plugin')
const CssMinimizerPlugin = require('css-minimizer-webpack-plugin')
const TerserPlugin = require('terser-webpack-plugin')

const root = path.resolve(__dirname, '..')
const outDir = process.env.LOTVANE_FRONTEND_OUT
  ? path.resolve(process.env.LOTVANE_FRONTEND_OUT)
  : path.join(root, 'dist')

// Already ES5 or must not be touched by babel (the polyfills themselves).
const noBabel = /node_modules[\\/](core-js|babel-polyfill|regenerator-runtime|element-ui[\\/]lib|vue[\\/]dist|webpack[\\/]|css-loader[\\/])/

module.exports = {
  mode: 'production',
  context: root,
  target: ['web', 'es5'],
  // The preflight (src/preflight.js) is an entry of its own, loaded right
  // after the runtime and before the libraries: it notes what the engine
  // lacks before babel-polyfill fills it, keeps the first script error and
  // reports to "/clientInfo" even when the libraries or the app fail.
  entry: { preflight: './src/preflight.js', app: ['babel-polyfill', './src/main.js'] },
  output: {
    path: outDir,
    publicPath: '/',
    filename: 'static/js/[name].[contenthash:20].js',
    chunkFilename: 'static/js/[id].[contenthash:20].js',
    clean: true,
    environment: { arrowFunction: false, const: false, destructuring: false, forOf: false, module: false }
  },
  resolve: {
    extensions: ['.js', '.vue', '.json'],
    alias: { '@': path.join(root, 'src') }
  },
  performance: { hints: false },
  stats: 'errors-warnings',
  module: {
    rules: [
      { test: /\.vue$/, loader: 'vue-loader' },
      {
        test: /\.m?js$/,
        exclude: noBabel,
        use: {
          loader: 'babel-loader',
          options: {
            babelrc: false,
            configFile: false,
            sourceType: 'unambiguous',
            cacheDirectory: true,
            presets: [['@babel/preset-env', { targets: { ie: '11' }, modules: false, useBuiltIns: false }]]
          }
        }
      },
      { test: /\.css$/, use: [MiniCssExtractPlugin.loader, 'css-loader'] },
      {
        // Small pictures are inlined as data URLs.
        test: /\.(png|jpe?g|gif|svg)(\?.*)?$/,
        type: 'asset',
        parser: { dataUrlCondition: { maxSize: 10000 } },
        generator: { filename: 'static/img/[name].[hash:7][ext]' }
      },
      {
        test: /\.(woff2?|eot|ttf|otf)(\?.*)?$/,
        type: 'asset/resource',
        generator: { filename: 'static/fonts/[name].[hash:7][ext]' }
      }
    ]
  },
  optimization: {
    runtimeChunk: { name: 'manifest' },
    splitChunks: {
      cacheGroups: {
        vendor: { test: /[\\/]node_modules[\\/].*\.js$/, name: 'vendor', chunks: 'all', type: 'javascript/auto' },
        // One stylesheet for the application and every library.
        styles: { name: 'app', type: 'css/mini-extract', chunks: 'all', enforce: true }
      }
    },
    minimizer: [
      new TerserPlugin({ extractComments: false, terserOptions: { ecma: 5, safari10: true, ie8: false, output: { comments: false } } }),
      new CssMinimizerPlugin()
    ]
  },
  plugins: [
    new VueLoaderPlugin(),
    new MiniCssExtractPlugin({ filename: 'static/css/[name].[contenthash].css' }),
    new HtmlWebpackPlugin({
      template: path.join(root, 'index.html'),
      favicon: path.join(root, 'static', 'favicon.ico'),
      inject: 'body',
      // runtime, preflight, then the libraries and the app
      chunks: ['manifest', 'preflight', 'vendor', 'app'],
      chunksSortMode: 'manual',
      scriptLoading: 'blocking',
      minify: { collapseWhitespace: true, removeComments: true }
    })
  ]
}
