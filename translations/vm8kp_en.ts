<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>MeterPage</name>
    <message>
        <source>调试器内部电流表校准</source>
        <translation>Tool ammeter calibration</translation>
    </message>
    <message>
        <source>电流ADC:</source>
        <translation>Current ADC:</translation>
    </message>
    <message>
        <source>零位采集ADL:</source>
        <translation>Zero ADC ADL:</translation>
    </message>
    <message>
        <source>采集L</source>
        <translation>Get L</translation>
    </message>
    <message>
        <source>写入L</source>
        <translation>Write L</translation>
    </message>
    <message>
        <source>满度采集ADH:</source>
        <translation>Span ADC ADH:</translation>
    </message>
    <message>
        <source>采集H</source>
        <translation>Get H</translation>
    </message>
    <message>
        <source>写入H</source>
        <translation>Write H</translation>
    </message>
    <message>
        <source>零位显示DSL:</source>
        <translation>Zero value DSL:</translation>
    </message>
    <message>
        <source>写入零位电流值</source>
        <translation>Write zero</translation>
    </message>
    <message>
        <source>满度显示DSH:</source>
        <translation>Span value DSH:</translation>
    </message>
    <message>
        <source>写入满位电流值</source>
        <translation>Write span</translation>
    </message>
    <message>
        <source>实时电流值:</source>
        <translation>Live current:</translation>
    </message>
    <message>
        <source>全读</source>
        <translation>Read all</translation>
    </message>
    <message>
        <source>全写/保存</source>
        <translation>Write/Save</translation>
    </message>
    <message>
        <source>调试器内部电压表校准</source>
        <translation>Tool voltmeter calibration</translation>
    </message>
    <message>
        <source>实时电压值:</source>
        <translation>Live voltage:</translation>
    </message>
    <message>
        <source>注意</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>    调试器内部的电压表和电流表是锁定的，如果确实需要校准时，请联系衡川仪表。错误的数据修改会导致调试器无法工作。</source>
        <translation>    The tool&apos;s voltmeter and ammeter are locked. If they really need calibrating, contact the maker. Wrong values make the tool unusable.</translation>
    </message>
    <message>
        <source>界面换肤:</source>
        <translation>Skin:</translation>
    </message>
    <message>
        <source>调试器单指令收发测试</source>
        <translation>Tool single command test</translation>
    </message>
    <message>
        <source>发送缓冲区:</source>
        <translation>Send:</translation>
    </message>
    <message>
        <source>VER</source>
        <translation>VER</translation>
    </message>
    <message>
        <source>接受缓冲区:</source>
        <translation>Received:</translation>
    </message>
    <message>
        <source>发送指令</source>
        <translation>Send</translation>
    </message>
</context>
<context>
    <name>RawMemoryPage</name>
    <message>
        <source>板卡读数据</source>
        <translation>Board memory</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source>数量</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>3</source>
        <translation>3</translation>
    </message>
    <message>
        <source>数据</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>激活</source>
        <translation>Activate</translation>
    </message>
    <message>
        <source>激死</source>
        <translation>Deactivate</translation>
    </message>
    <message>
        <source>DAC读写</source>
        <translation>DAC read/write</translation>
    </message>
    <message>
        <source>DAC模式</source>
        <translation>DAC mode</translation>
    </message>
    <message>
        <source>写入DAC</source>
        <translation>Write DAC</translation>
    </message>
    <message>
        <source>3762</source>
        <translation>3762</translation>
    </message>
    <message>
        <source>18786</source>
        <translation>18786</translation>
    </message>
    <message>
        <source>读取全部数据</source>
        <translation>Read all data</translation>
    </message>
</context>
<context>
    <name>TransmitterPage</name>
    <message>
        <source>串口选择       第1步</source>
        <translation>Serial port       Step 1</translation>
    </message>
    <message>
        <source>COM:</source>
        <translation>COM:</translation>
    </message>
    <message>
        <source>找端口</source>
        <translation>Find ports</translation>
    </message>
    <message>
        <source>搜索端口，自动连接调试工具。</source>
        <translation>Searches the ports and connects the tool.</translation>
    </message>
    <message>
        <source>连接KR21</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>板卡DAC校准    第2步</source>
        <translation>Board DAC calibration   Step 2</translation>
    </message>
    <message>
        <source>电流L</source>
        <translation>I low</translation>
    </message>
    <message>
        <source>电流H</source>
        <translation>I high</translation>
    </message>
    <message>
        <source>每一个板卡只需要做一次校准即可，这是板卡的基础电流校准。校准完立即保存。</source>
        <translation>Needed once per board: the basic current calibration. Saved at once.</translation>
    </message>
    <message>
        <source>DAC自动校准</source>
        <translation>Auto DAC cal.</translation>
    </message>
    <message>
        <source>BSL:</source>
        <translation>BSL:</translation>
    </message>
    <message>
        <source>输出查看</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>BSH:</source>
        <translation>BSH:</translation>
    </message>
    <message>
        <source>板卡硬件参数   第3步</source>
        <translation>Board hardware   Step 3</translation>
    </message>
    <message>
        <source>放大倍数:</source>
        <translation>Gain:</translation>
    </message>
    <message>
        <source>采集速率:</source>
        <translation>Rate:</translation>
    </message>
    <message>
        <source>恒 流 源:</source>
        <translation>I source:</translation>
    </message>
    <message>
        <source>基准电压:</source>
        <translation>Reference:</translation>
    </message>
    <message>
        <source>应用参数</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>变送范围设置   第4步</source>
        <translation>Output range   Step 4</translation>
    </message>
    <message>
        <source>变送零位:</source>
        <translation>Out zero:</translation>
    </message>
    <message>
        <source>变送满度:</source>
        <translation>Out span:</translation>
    </message>
    <message>
        <source>变送反向</source>
        <translation>Reverse</translation>
    </message>
    <message>
        <source>校准量程设置     第5步</source>
        <translation>Calibration range   Step 5</translation>
    </message>
    <message>
        <source>校准零位:</source>
        <translation>Cal zero:</translation>
    </message>
    <message>
        <source>校准满度:</source>
        <translation>Cal span:</translation>
    </message>
    <message>
        <source>工厂小数点:</source>
        <translation>Fac. dp:</translation>
    </message>
    <message>
        <source>校准单位:</source>
        <translation>Cal unit:</translation>
    </message>
    <message>
        <source>用户1</source>
        <translation>User 1</translation>
    </message>
    <message>
        <source>滤波系数:</source>
        <translation>Filter:</translation>
    </message>
    <message>
        <source>用户小数点:</source>
        <translation>User dp:</translation>
    </message>
    <message>
        <source>用户可设置需要的显示位数。不知带怎么设置可以设置为自动小数点，这样将会以最大分辨率显示。</source>
        <translation>The decimals the user wants shown. If unsure, choose automatic: the value then shows at full resolution.</translation>
    </message>
    <message>
        <source>用户单位:</source>
        <translation>User unit:</translation>
    </message>
    <message>
        <source>高级用户功能    第6步</source>
        <translation>Advanced functions   Step 6</translation>
    </message>
    <message>
        <source>增益系数:</source>
        <translation>Scale:</translation>
    </message>
    <message>
        <source>测参数的意义=工厂校准值*增效益系数</source>
        <translation>Measured value = factory calibrated value * scale</translation>
    </message>
    <message>
        <source>偏移值:</source>
        <translation>Offset:</translation>
    </message>
    <message>
        <source>测量值=工厂假期准直+偏移值</source>
        <translation>Measured value = factory calibrated value + offset</translation>
    </message>
    <message>
        <source>清零值:</source>
        <translation>Zero adj.:</translation>
    </message>
    <message>
        <source>测量值=工厂假期准直+清零值</source>
        <translation>Measured value = factory calibrated value + zero adjustment</translation>
    </message>
    <message>
        <source>小信号切除:</source>
        <translation>Cut-off:</translation>
    </message>
    <message>
        <source>切除范围=小信号*测量值</source>
        <translation>Cut-off range = low signal * measured value</translation>
    </message>
    <message>
        <source>限幅使能:</source>
        <translation>Limit on:</translation>
    </message>
    <message>
        <source>0为关闭，1位开启</source>
        <translation>0 off, 1 on</translation>
    </message>
    <message>
        <source>限幅零位:</source>
        <translation>Limit low:</translation>
    </message>
    <message>
        <source>单位mA</source>
        <translation>Unit mA</translation>
    </message>
    <message>
        <source>限幅满度:</source>
        <translation>Limit high:</translation>
    </message>
    <message>
        <source>产品类型</source>
        <translation>Product type</translation>
    </message>
    <message>
        <source>ID:</source>
        <translation>ID:</translation>
    </message>
    <message>
        <source>---------</source>
        <translation>---------</translation>
    </message>
    <message>
        <source>用户2</source>
        <translation>User 2</translation>
    </message>
    <message>
        <source>主屏显示</source>
        <translation>Screen 1</translation>
    </message>
    <message>
        <source>付屏显示:</source>
        <translation>Screen 2:</translation>
    </message>
    <message>
        <source>输出模式:</source>
        <translation>Out mode:</translation>
    </message>
    <message>
        <source>校准设置   第7步</source>
        <translation>Calibration   Step 7</translation>
    </message>
    <message>
        <source>校准点数</source>
        <translation>Cal points</translation>
    </message>
    <message>
        <source>采集点数:</source>
        <translation>Points:</translation>
    </message>
    <message>
        <source>压力类型至少2点，温度至少3点</source>
        <translation>Pressure: at least 2 points, temperature: at least 3</translation>
    </message>
    <message>
        <source>校准使能</source>
        <translation>Cal mode</translation>
    </message>
    <message>
        <source>均分点</source>
        <translation>Even pts</translation>
    </message>
    <message>
        <source>输出信息</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>板卡ADC:</source>
        <translation>Board ADC:</translation>
    </message>
    <message>
        <source>校准值:</source>
        <translation>Cal value:</translation>
    </message>
    <message>
        <source>归一化:</source>
        <translation>Norm.:</translation>
    </message>
    <message>
        <source>信号mV值:</source>
        <translation>Signal mV:</translation>
    </message>
    <message>
        <source>0.000</source>
        <translation>0.000</translation>
    </message>
    <message>
        <source>0%</source>
        <translation>0%</translation>
    </message>
    <message>
        <source>归一化校准  按需使用，一般温度变送器建议使用</source>
        <translation>Normalisation  as needed, advised for temperature</translation>
    </message>
    <message>
        <source>零位采集:</source>
        <translation>Zero ADC:</translation>
    </message>
    <message>
        <source>采集L</source>
        <translation>Get L</translation>
    </message>
    <message>
        <source>零位标准值:</source>
        <translation>Zero std:</translation>
    </message>
    <message>
        <source>满度采集:</source>
        <translation>Span ADC:</translation>
    </message>
    <message>
        <source>采集H</source>
        <translation>Get H</translation>
    </message>
    <message>
        <source>满度标准值:</source>
        <translation>Span std:</translation>
    </message>
    <message>
        <source>一般就填个0-10万即可。不能太大。也不能太小。</source>
        <translation>Usually 0 to 100000; neither too large nor too small.</translation>
    </message>
    <message>
        <source>线性化校准采集数据  第7.1步</source>
        <translation>Linearisation points  Step 7.1</translation>
    </message>
    <message>
        <source>标准值：</source>
        <translation>Std:</translation>
    </message>
    <message>
        <source>采集值：</source>
        <translation>Read:</translation>
    </message>
    <message>
        <source>采集1</source>
        <translation>Get 1</translation>
    </message>
    <message>
        <source>采集2</source>
        <translation>Get 2</translation>
    </message>
    <message>
        <source>采集3</source>
        <translation>Get 3</translation>
    </message>
    <message>
        <source>采集4</source>
        <translation>Get 4</translation>
    </message>
    <message>
        <source>采集5</source>
        <translation>Get 5</translation>
    </message>
    <message>
        <source>全部读取更新</source>
        <translation>Read all</translation>
    </message>
    <message>
        <source>全部写入保存</source>
        <translation>Write all</translation>
    </message>
    <message>
        <source>关闭软件</source>
        <translation>Exit</translation>
    </message>
</context>
<context>
    <name>model</name>
    <message>
        <source>调试器电流/电压表校准</source>
        <translation>Tool ammeter/voltmeter</translation>
    </message>
    <message>
        <source>变送器校准(用户操作)</source>
        <translation>Transmitter calibration</translation>
    </message>
    <message>
        <source>正在扫描本机所有可用端口，正在扫描第：</source>
        <translation>Scanning every port of this computer, now port: </translation>
    </message>
    <message>
        <source>扫描结束，已列举在COM列表框。</source>
        <translation>Scan finished; the ports are in the COM list.</translation>
    </message>
    <message>
        <source>当前端口</source>
        <translation>Port </translation>
    </message>
    <message>
        <source>与调试器连接成功！</source>
        <translation>: connected to the tool.</translation>
    </message>
    <message>
        <source>连接失败，请检查端口是否正确，调试器是否正常！</source>
        <translation>Connection failed: check the port and the tool.</translation>
    </message>
    <message>
        <source>/已建立连接!</source>
        <translation>/Connected!</translation>
    </message>
    <message>
        <source>无权打开串口 %1：请把当前用户加入 dialout 组（sudo usermod -aG dialout $USER），重新登录后再试。</source>
        <translation>No permission to open the serial port %1: add your user to the dialout group (sudo usermod -aG dialout $USER), log in again and retry.</translation>
    </message>
    <message>
        <source>VM-8KP校准软件</source>
        <translation>VM-8KP calibration</translation>
    </message>
    <message>
        <source>本次校准已停止，未写入任何数据。</source>
        <translation>Calibration stopped; nothing was written.</translation>
    </message>
    <message>
        <source>调试器电流表读数无效：写入DAC值%1后读到“%2”。</source>
        <translation>Invalid tool ammeter reading: after DAC value %1 it read &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>调试器电流表两次读数相同（%1 mA 和 %2 mA），电流不随DAC值变化，无法计算校准值。</source>
        <translation>The tool ammeter read the same twice (%1 mA and %2 mA): the current does not follow the DAC value, no calibration can be computed.</translation>
    </message>
    <message>
        <source>计算出的DAC值超出范围：BSL=%1，BSH=%2（允许-32768至32767）。调试器电流表读数为 %3 mA 和 %4 mA。</source>
        <translation>Computed DAC values out of range: BSL=%1, BSH=%2 (allowed -32768 to 32767). The tool ammeter read %3 mA and %4 mA.</translation>
    </message>
    <message>
        <source>读取数据。</source>
        <translation>Reading data.</translation>
    </message>
    <message>
        <source>写入零位DAC值。</source>
        <translation>Writing the zero DAC value.</translation>
    </message>
    <message>
        <source>写入满度DAC值。</source>
        <translation>Writing the span DAC value.</translation>
    </message>
    <message>
        <source>计算校准值。</source>
        <translation>Computing the calibration.</translation>
    </message>
    <message>
        <source>当前板卡DAC基准电流校准成功。</source>
        <translation>Board DAC current calibration succeeded.</translation>
    </message>
    <message>
        <source>“归一化”中没有可采集的数值（“%1”），第%2点未采集，未写入板卡。</source>
        <translation>&quot;Norm.&quot; holds no value to collect (&quot;%1&quot;); point %2 not collected, nothing written.</translation>
    </message>
    <message>
        <source>读取板卡ADC值失败（“%1”），“%2”未更新，未写入板卡。</source>
        <translation>Reading the board ADC failed (&quot;%1&quot;); &quot;%2&quot; not updated, nothing written.</translation>
    </message>
    <message>
        <source>
ID: &quot;%1&quot; 超出范围（-2147483648 ~ 2147483647），已恢复为 &quot;%2&quot;。</source>
        <translation>
ID: &quot;%1&quot; out of range (-2147483648 to 2147483647), set back to &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>数据超范围</source>
        <translation>Out of range</translation>
    </message>
    <message>
        <source>参数文件不是有效的 JSON（第 %1 个字节处：%2）。</source>
        <translation>The parameter file is not valid JSON (at byte %1: %2).</translation>
    </message>
    <message>
        <source>参数文件不是一个 JSON 对象。</source>
        <translation>The parameter file is not a JSON object.</translation>
    </message>
    <message>
        <source>这不是VM-8KP参数文件（&quot;format&quot; 应为 &quot;%1&quot;）。</source>
        <translation>This is not a VM-8KP parameter file (&quot;format&quot; should be &quot;%1&quot;).</translation>
    </message>
    <message>
        <source>参数文件版本 %1 不受支持（本程序读写版本 %2）。</source>
        <translation>Parameter file version %1 is not supported (this program uses version %2).</translation>
    </message>
    <message>
        <source>（无）</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>参数文件缺少 &quot;fields&quot;。</source>
        <translation>The parameter file has no &quot;fields&quot;.</translation>
    </message>
    <message>
        <source>参数文件中有未知的字段 %1。</source>
        <translation>The parameter file has an unknown field %1.</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>参数文件缺少字段 %1。</source>
        <translation>The parameter file lacks the field %1.</translation>
    </message>
    <message>
        <source>字段 %1 没有文本 &quot;text&quot;。</source>
        <translation>The field %1 has no &quot;text&quot;.</translation>
    </message>
    <message>
        <source>读取全部数据，请等待。</source>
        <translation>Reading all data, please wait.</translation>
    </message>
    <message>
        <source>数据读取更新完毕。</source>
        <translation>All data read.</translation>
    </message>
    <message>
        <source>正在读回并校验写入的数据。</source>
        <translation>Reading back and verifying the written data.</translation>
    </message>
    <message>
        <source>写入并校验完毕。</source>
        <translation>Written and verified.</translation>
    </message>
    <message>
        <source>校验失败：板卡保存的数据与写入的不一致。</source>
        <translation>Verification failed: the board holds other data than written.</translation>
    </message>
    <message>
        <source>校验失败：无法读回板卡数据。</source>
        <translation>Verification failed: the board data cannot be read back.</translation>
    </message>
    <message>
        <source>%1: 找不到该参数，未写入。</source>
        <translation>%1: no such parameter, not written.</translation>
    </message>
    <message>
        <source>%1: 写入 %2，读回 %3</source>
        <translation>%1: wrote %2, read back %3</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>数量</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>稳定</source>
        <translation>Stable</translation>
    </message>
    <message>
        <source>不稳定 ±%1</source>
        <translation>Unstable ±%1</translation>
    </message>
    <message>
        <source>等待读数 %1/%2</source>
        <translation>Waiting %1/%2</translation>
    </message>
    <message>
        <source>读取正常。</source>
        <translation>Read OK.</translation>
    </message>
    <message>
        <source>计算使能。</source>
        <translation>Enabling computation.</translation>
    </message>
    <message>
        <source>保存数据。</source>
        <translation>Saving data.</translation>
    </message>
    <message>
        <source>无法读取板卡数据，请检查板卡接线。本次操作将停止执行。</source>
        <translation>Cannot read the board data; check the board wiring. The operation stops.</translation>
    </message>
    <message>
        <source>激活板卡。</source>
        <translation>Activating the board.</translation>
    </message>
    <message>
        <source>读取失败，不能连接变送器！</source>
        <translation>Read failed: cannot reach the transmitter!</translation>
    </message>
    <message>
        <source>写入数据出错了</source>
        <translation>Writing data failed</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>压力类型</source>
        <translation>Pressure</translation>
    </message>
    <message>
        <source>温度类型</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>On</translation>
    </message>
    <message>
        <source>电流显示</source>
        <translation>Current</translation>
    </message>
    <message>
        <source>压力/温度</source>
        <translation>Press./temp.</translation>
    </message>
    <message>
        <source>百分比</source>
        <translation>Percent</translation>
    </message>
    <message>
        <source>不显示</source>
        <translation>None</translation>
    </message>
    <message>
        <source>线性输出</source>
        <translation>Linear</translation>
    </message>
    <message>
        <source>产品类型</source>
        <translation>Product type</translation>
    </message>
    <message>
        <source>放大倍数:</source>
        <translation>Gain:</translation>
    </message>
    <message>
        <source>采集速率:</source>
        <translation>Rate:</translation>
    </message>
    <message>
        <source>恒 流 源:</source>
        <translation>I source:</translation>
    </message>
    <message>
        <source>基准电压:</source>
        <translation>Reference:</translation>
    </message>
    <message>
        <source>采集点数:</source>
        <translation>Points:</translation>
    </message>
    <message>
        <source>工厂小数点:</source>
        <translation>Fac. dp:</translation>
    </message>
    <message>
        <source>用户小数点:</source>
        <translation>User dp:</translation>
    </message>
    <message>
        <source>用户单位:</source>
        <translation>User unit:</translation>
    </message>
    <message>
        <source>校准单位:</source>
        <translation>Cal unit:</translation>
    </message>
    <message>
        <source>校准零位:</source>
        <translation>Cal zero:</translation>
    </message>
    <message>
        <source>校准满度:</source>
        <translation>Cal span:</translation>
    </message>
    <message>
        <source>标准值：</source>
        <translation>Std:</translation>
    </message>
    <message>
        <source>采集值：</source>
        <translation>Read:</translation>
    </message>
    <message>
        <source>变送零位:</source>
        <translation>Out zero:</translation>
    </message>
    <message>
        <source>变送满度:</source>
        <translation>Out span:</translation>
    </message>
    <message>
        <source>零位标准值:</source>
        <translation>Zero std:</translation>
    </message>
    <message>
        <source>满度标准值:</source>
        <translation>Span std:</translation>
    </message>
    <message>
        <source>零位采集:</source>
        <translation>Zero ADC:</translation>
    </message>
    <message>
        <source>满度采集:</source>
        <translation>Span ADC:</translation>
    </message>
    <message>
        <source>归一化:</source>
        <translation>Norm.:</translation>
    </message>
    <message>
        <source>板卡ADC:</source>
        <translation>Board ADC:</translation>
    </message>
    <message>
        <source>校准值:</source>
        <translation>Cal value:</translation>
    </message>
    <message>
        <source>增益系数:</source>
        <translation>Scale:</translation>
    </message>
    <message>
        <source>偏移值:</source>
        <translation>Offset:</translation>
    </message>
    <message>
        <source>清零值:</source>
        <translation>Zero adj.:</translation>
    </message>
    <message>
        <source>小信号切除:</source>
        <translation>Cut-off:</translation>
    </message>
    <message>
        <source>限幅使能:</source>
        <translation>Limit on:</translation>
    </message>
    <message>
        <source>限幅零位:</source>
        <translation>Limit low:</translation>
    </message>
    <message>
        <source>限幅满度:</source>
        <translation>Limit high:</translation>
    </message>
    <message>
        <source>主屏显示</source>
        <translation>Screen 1</translation>
    </message>
    <message>
        <source>付屏显示:</source>
        <translation>Screen 2:</translation>
    </message>
    <message>
        <source>输出模式:</source>
        <translation>Out mode:</translation>
    </message>
    <message>
        <source>滤波系数:</source>
        <translation>Filter:</translation>
    </message>
    <message>
        <source>电流L</source>
        <translation>I low</translation>
    </message>
    <message>
        <source>电流H</source>
        <translation>I high</translation>
    </message>
    <message>
        <source>单精度浮点数范围</source>
        <translation>single-precision float range</translation>
    </message>
    <message>
        <source>(第%1点)</source>
        <translation> (point %1)</translation>
    </message>
    <message>
        <source>%1: 没有填写数值，未写入。</source>
        <translation>%1: no value entered, not written.</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; 不是有效的数值，未写入。</source>
        <translation>%1: &quot;%2&quot; is not a valid number, not written.</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; 超出范围（%3），未写入。</source>
        <translation>%1: &quot;%2&quot; out of range (%3), not written.</translation>
    </message>
    <message>
        <source>%1: 没有选择项目，未写入。</source>
        <translation>%1: nothing selected, not written.</translation>
    </message>
    <message>
        <source>通信超时！</source>
        <translation>Communication timeout!</translation>
    </message>
    <message>
        <source>接受数据不符合规范。</source>
        <translation>Received data is malformed.</translation>
    </message>
    <message>
        <source>程序目录不可写，换肤选择保存在用户配置目录。</source>
        <translation>The program directory is read-only; the skin choice is kept in the user configuration directory.</translation>
    </message>
    <message>
        <source>换肤选择无法保存：程序目录和用户配置目录都不可写。</source>
        <translation>The skin choice cannot be saved: neither the program nor the user configuration directory is writable.</translation>
    </message>
</context>
<context>
    <name>model::StabilityJudge</name>
    <message>
        <source>稳定</source>
        <translation>Stable</translation>
    </message>
    <message>
        <source>不稳定 ±%1</source>
        <translation>Unstable ±%1</translation>
    </message>
    <message>
        <source>等待读数 %1/%2</source>
        <translation>Waiting %1/%2</translation>
    </message>
</context>
<context>
    <name>ui::TrendPlot</name>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>暂停时画面停住，读数照常记录</source>
        <translation>Paused: the plot stands still, readings are still recorded</translation>
    </message>
    <message>
        <source>校准值</source>
        <translation>Cal value</translation>
    </message>
    <message>
        <source>回路电流</source>
        <translation>Loop current</translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>双击复原</source>
        <translation>Double-click to reset</translation>
    </message>
    <message>
        <source>时间 (s)，0 = 最新读数</source>
        <translation>Time (s), 0 = latest reading</translation>
    </message>
    <message>
        <source>无读数</source>
        <translation>No readings</translation>
    </message>
</context>
</TS>
