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
    <message>
        <source>把本次连接第一次读取时板卡上的参数写回板卡，写入后读回校验。</source>
        <translation>Writes back the parameters the board had at the first read of this connection, then reads them back to check.</translation>
    </message>
    <message>
        <source>恢复校准前参数</source>
        <translation>Restore as found</translation>
    </message>
</context>
<context>
    <name>board</name>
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
        <source>读取正常。</source>
        <translation>Read OK.</translation>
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
        <source>单精度浮点数范围</source>
        <translation>single-precision float range</translation>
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
        <source>BSL:</source>
        <translation>BSL:</translation>
    </message>
    <message>
        <source>BSH:</source>
        <translation>BSH:</translation>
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
        <source>ID:</source>
        <translation>ID:</translation>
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
</context>
<context>
    <name>cli</name>
    <message>
        <source>无法写入文件 %1：%2</source>
        <translation>Cannot write the file %1: %2</translation>
    </message>
    <message>
        <source>vm8kp-cli: 校准记录：%1
</source>
        <translation>vm8kp-cli: calibration record: %1
</translation>
    </message>
    <message>
        <source>校准记录 %1
</source>
        <translation>Calibration record %1
</translation>
    </message>
    <message>
        <source>端口 %1 不存在。</source>
        <translation>The port %1 does not exist.</translation>
    </message>
    <message>
        <source>没有可用的串口。</source>
        <translation>No serial port is available.</translation>
    </message>
    <message>
        <source>连接失败，请检查端口是否正确，调试器是否正常！</source>
        <translation>Connection failed: check the port and the tool.</translation>
    </message>
    <message>
        <source>  %1 (%2): 板卡 &quot;%3&quot;，文件 &quot;%4&quot;
</source>
        <translation>  %1 (%2): board &quot;%3&quot;, file &quot;%4&quot;
</translation>
    </message>
    <message>
        <source>[本板] 板卡自己的值（write 不加 --all 时保留）：
</source>
        <translation>[unit] The board&apos;s own values (kept by write without --all):
</translation>
    </message>
    <message>
        <source>[配置] 配置参数：
</source>
        <translation>[config] Configuration parameters:
</translation>
    </message>
    <message>
        <source>电流表: %1 mA
电压表: %2 V</source>
        <translation>Ammeter: %1 mA
Voltmeter: %2 V</translation>
    </message>
    <message>
        <source>调试器的电表没有应答。</source>
        <translation>The tool&apos;s meters do not answer.</translation>
    </message>
    <message>
        <source>校验已取消，未完成。</source>
        <translation>Verification cancelled, not completed.</translation>
    </message>
    <message>
        <source>校验完毕：不合格。</source>
        <translation>Verification done: fail.</translation>
    </message>
    <message>
        <source>板卡ADC %1  校准值 %2  归一化 %3  %4  %5</source>
        <translation>Board ADC %1  Value %2  Normalised %3  %4  %5</translation>
    </message>
    <message>
        <source>有实时数据未能读取。</source>
        <translation>Some live values could not be read.</translation>
    </message>
    <message>
        <source>板卡与文件不同。</source>
        <translation>The board differs from the file.</translation>
    </message>
    <message>
        <source>第%1/%2点（%3%）：请施加参考值 %4%5</source>
        <translation>Point %1/%2 (%3%): apply the reference %4%5</translation>
    </message>
    <message>
        <source>，输入参考表的读数（n 采用标称值，未测量；q 取消）：</source>
        <translation>, enter the reference reading (n: take the nominal value, not measured; q: cancel): </translation>
    </message>
    <message>
        <source>“%1”不是有效的数值。</source>
        <translation>&quot;%1&quot; is not a valid number.</translation>
    </message>
    <message>
        <source>（标称值，未测量），就绪后按回车（q 取消）：</source>
        <translation> (nominal, not measured); press Enter when ready (q: cancel): </translation>
    </message>
    <message>
        <source>（参考表读数 %1），就绪后按回车（q 取消）：</source>
        <translation> (reference reading %1); press Enter when ready (q: cancel): </translation>
    </message>
    <message>
        <source>点(%)</source>
        <translation>Point (%)</translation>
    </message>
    <message>
        <source>标称值</source>
        <translation>Nominal</translation>
    </message>
    <message>
        <source>参考值</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>示值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>误差(%)</source>
        <translation>Error (%)</translation>
    </message>
    <message>
        <source>期望(mA)</source>
        <translation>Expected (mA)</translation>
    </message>
    <message>
        <source>电流(mA)</source>
        <translation>Current (mA)</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>合格</source>
        <translation>Pass</translation>
    </message>
    <message>
        <source>不合格</source>
        <translation>Fail</translation>
    </message>
    <message>
        <source>* 参考值：标称值，未测量
</source>
        <translation>* Reference: nominal value, not measured
</translation>
    </message>
    <message>
        <source>结论：%1
</source>
        <translation>Verdict: %1
</translation>
    </message>
    <message>
        <source>结论：已取消，未完成
</source>
        <translation>Verdict: cancelled, not completed
</translation>
    </message>
    <message>
        <source>结论：未完成（%1）
</source>
        <translation>Verdict: not completed (%1)
</translation>
    </message>
    <message>
        <source>未上传</source>
        <translation>not sent</translation>
    </message>
    <message>
        <source>vm8kp-cli: 校准记录：%1 项未能写入 %2，也未能写入日志文件，已丢失。
</source>
        <translation>vm8kp-cli: calibration record: %1 item(s) could not be written to %2 nor to the journal file, and are lost.
</translation>
    </message>
    <message>
        <source>vm8kp-cli: 校准记录：未能写入 %1，已写入日志文件 %2，下次打开数据库时导入。
</source>
        <translation>vm8kp-cli: calibration record: could not write to %1; written to the journal file %2, taken in when the database next opens.
</translation>
    </message>
    <message>
        <source>vm8kp-cli: %1 条记录项尚未上传服务器，将在下次运行时发送。
</source>
        <translation>vm8kp-cli: %1 record item(s) not yet sent to the server; they go with the next run.
</translation>
    </message>
    <message>
        <source>本工位的校准记录数据库现为 %1（标识 %2）。
</source>
        <translation>This bench&apos;s records database is now %1 (id %2).
</translation>
    </message>
    <message>
        <source>记录服务器 %1：数据库结构版本 %2 → %3；工位以角色 %4 连接（只能添加记录）。
</source>
        <translation>Records server %1: schema version %2 → %3; benches connect as the role %4 (they can only add records).
</translation>
    </message>
    <message>
        <source>新密码: </source>
        <translation>New password: </translation>
    </message>
    <message>
        <source>再次输入新密码: </source>
        <translation>New password again: </translation>
    </message>
    <message>
        <source>两次输入的密码不一致。</source>
        <translation>The two passwords differ.</translation>
    </message>
    <message>
        <source>无法读取密码文件 %1。</source>
        <translation>Cannot read the password file %1.</translation>
    </message>
    <message>
        <source>密码文件 %1 不是普通文件。</source>
        <translation>The password file %1 is not a regular file.</translation>
    </message>
    <message>
        <source>密码文件 %1 不属于当前用户。</source>
        <translation>The password file %1 does not belong to this user.</translation>
    </message>
    <message>
        <source>密码文件 %1 的权限必须是 0600（其他人不能读写）。</source>
        <translation>The password file %1 must have mode 0600 (no one else may read or write it).</translation>
    </message>
    <message>
        <source>密码文件 %1 太大。</source>
        <translation>The password file %1 is too large.</translation>
    </message>
    <message>
        <source>密码文件 %1 是空的。</source>
        <translation>The password file %1 is empty.</translation>
    </message>
    <message>
        <source>此系统不支持密码文件。</source>
        <translation>Password files are not supported on this system.</translation>
    </message>
    <message>
        <source>没有终端可以输入密码；请用 --password-file FILE。</source>
        <translation>No terminal to enter the password on; use --password-file FILE.</translation>
    </message>
    <message>
        <source>密码不能为空。</source>
        <translation>The password must not be empty.</translation>
    </message>
    <message>
        <source>此工作台已有用户，请用 --operator NAME 登录。</source>
        <translation>This bench has users: sign in with --operator NAME.</translation>
    </message>
    <message>
        <source>%1 的密码: </source>
        <translation>Password of %1: </translation>
    </message>
    <message>
        <source>已停用</source>
        <translation>disabled</translation>
    </message>
    <message>
        <source>此工作台还没有管理员：请先添加一个管理员 (users add NAME --role administrator)。</source>
        <translation>This bench has no administrator yet: add one first (users add NAME --role administrator).</translation>
    </message>
    <message>
        <source>%1 是唯一的管理员，不能停用或改变其角色。</source>
        <translation>%1 is the only administrator and cannot be disabled or given another role.</translation>
    </message>
    <message>
        <source>此工作台没有用户：审核和批准需要先添加用户 (vm8kp-cli users add)。</source>
        <translation>This bench has no users: review and approval need users first (vm8kp-cli users add).</translation>
    </message>
    <message>
        <source>运行被信号 %1 中止。</source>
        <translation>Run stopped by the signal %1.</translation>
    </message>
    <message>
        <source>校准记录无法保存，操作未开始：%1</source>
        <translation>The calibration record cannot be kept; the operation did not start: %1</translation>
    </message>
    <message>
        <source>证书 %1 已写入 %2
</source>
        <translation>Certificate %1 written to %2
</translation>
    </message>
    <message>
        <source>已停用：%1</source>
        <translation>Retired: %1</translation>
    </message>
    <message>
        <source>已过期</source>
        <translation>Past due</translation>
    </message>
    <message>
        <source>在用</source>
        <translation>In use</translation>
    </message>
    <message>
        <source>参考标准 %1 已登记。</source>
        <translation>Reference standard %1 registered.</translation>
    </message>
    <message>
        <source>参考标准 %1 的重新校准已登记。</source>
        <translation>Recalibration of reference standard %1 registered.</translation>
    </message>
    <message>
        <source>参考标准 %1 的登记已更新。</source>
        <translation>Register entry for reference standard %1 updated.</translation>
    </message>
    <message>
        <source>参考标准 %1 已如此登记，未改变。</source>
        <translation>Reference standard %1 is already registered this way; unchanged.</translation>
    </message>
    <message>
        <source>参考标准 %1 未登记。</source>
        <translation>Reference standard %1 is not registered.</translation>
    </message>
    <message>
        <source>参考标准 %1 已停用。</source>
        <translation>Reference standard %1 retired.</translation>
    </message>
    <message>
        <source>只有管理员可以越过校准有效期使用参考标准；此工作台还没有用户 (vm8kp-cli users add)。</source>
        <translation>Only an administrator can use a reference standard past its calibration due date; this workbench has no users yet (vm8kp-cli users add).</translation>
    </message>
    <message>
        <source>更改参考标准登记需要说明是谁：--operator NAME（%1）</source>
        <translation>Changing the reference standard register requires stating who you are: --operator NAME (%1)</translation>
    </message>
    <message>
        <source>配置变更记录无法保存，参考标准登记未改变：%1</source>
        <translation>The configuration change record could not be saved; the reference standard register was not changed: %1</translation>
    </message>
    <message>
        <source>越过校准有效期的记录未能保存，校验未开始：%1</source>
        <translation>The record of use past the due date could not be saved; verification not started: %1</translation>
    </message>
    <message>
        <source>±%1 % 读数</source>
        <translation>±%1 % of reading</translation>
    </message>
    <message>
        <source>条件合格</source>
        <translation>Conditional pass</translation>
    </message>
    <message>
        <source>条件不合格</source>
        <translation>Conditional fail</translation>
    </message>
    <message>
        <source>保护带（二元）</source>
        <translation>Guard band (binary)</translation>
    </message>
    <message>
        <source>非二元</source>
        <translation>Non-binary</translation>
    </message>
    <message>
        <source>简单接受</source>
        <translation>Simple acceptance</translation>
    </message>
    <message>
        <source>%1  板卡ID %2  校准范围 %3..%4 %5  允差 示值 %6  电流 %7
</source>
        <translation>%1  Board ID %2  Calibration range %3..%4 %5  Tolerance reading %6  current %7
</translation>
    </message>
    <message>
        <source>判定规则：%1（ILAC-G8），计入扩展不确定度
</source>
        <translation>Decision rule: %1 (ILAC-G8), taking expanded uncertainty into account
</translation>
    </message>
    <message>
        <source>校验顺序：上行后下行（↑ 上行，↓ 下行）
</source>
        <translation>Verification order: upward then downward (↑ upward, ↓ downward)
</translation>
    </message>
    <message>
        <source>扩展不确定度 U（k=2）与 TUR：
</source>
        <translation>Expanded uncertainty U (k=2) and TUR:
</translation>
    </message>
    <message>
        <source>  示值 U %1 %2  TUR %3   电流 U %4 mA  TUR %5</source>
        <translation>  Reading U %1 %2  TUR %3   Current U %4 mA  TUR %5</translation>
    </message>
    <message>
        <source>† 未计入参考标准的不确定度（未指定参考标准，或参考值未测量）
</source>
        <translation>† Reference standard uncertainty not included (no reference standard specified, or reference value not measured)
</translation>
    </message>
    <message>
        <source>注意：有校验点的 TUR 低于 4:1
</source>
        <translation>Note: some verification points have a TUR below 4:1
</translation>
    </message>
    <message>
        <source>回差（上行与下行误差之差）：
</source>
        <translation>Hysteresis (difference between upward and downward errors):
</translation>
    </message>
    <message>
        <source>%1  示值 %2 %  电流 %3 %
</source>
        <translation>%1  Reading %2 %  Current %3 %
</translation>
    </message>
    <message>
        <source>示例工序已写入 %1。
</source>
        <translation>Sample procedure written to %1.
</translation>
    </message>
    <message>
        <source>工序文件 %1 有 %2 处问题，不能使用。</source>
        <translation>Procedure file %1 has %2 problems and cannot be used.</translation>
    </message>
    <message>
        <source>工序 &quot;%1&quot; 有效：%2 个步骤（%3）。
sha256 %4
</source>
        <translation>Procedure &quot;%1&quot; is valid: %2 steps (%3).
sha256 %4
</translation>
    </message>
    <message>
        <source>工作站	端口标识	端口
</source>
        <translation>Station	Port identity	Port
</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>（设置中没有工作站）
</source>
        <translation>(No stations in settings)
</translation>
    </message>
    <message>
        <source>（无标识）</source>
        <translation>(no identity)</translation>
    </message>
    <message>
        <source>
其他端口	端口标识	说明
</source>
        <translation>
Other ports	Port identity	Description
</translation>
    </message>
    <message>
        <source>（无）
</source>
        <translation>(none)
</translation>
    </message>
    <message>
        <source>标签已写入 %1
</source>
        <translation>Label written to %1
</translation>
    </message>
    <message>
        <source>合计</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>请将参考设定为 %1（站 %2）</source>
        <translation>Set the reference to %1 (station %2)</translation>
    </message>
    <message>
        <source>，就绪后按回车（标称值，未测量；q 取消）：</source>
        <translation>, press Enter when ready (nominal value, not measured; q to cancel): </translation>
    </message>
    <message>
        <source>参考值未设定：输入已结束。</source>
        <translation>Reference not set: input ended.</translation>
    </message>
    <message>
        <source>操作员取消了参考值。</source>
        <translation>Operator cancelled the reference.</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Complete</translation>
    </message>
    <message>
        <source>未完成：%1</source>
        <translation>Incomplete: %1</translation>
    </message>
    <message>
        <source>空闲</source>
        <translation>Idle</translation>
    </message>
    <message>
        <source>运行中</source>
        <translation>Running</translation>
    </message>
    <message>
        <source>等待参考值</source>
        <translation>Waiting for reference</translation>
    </message>
    <message>
        <source>未完成</source>
        <translation>Incomplete</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>没有校准记录，未生成文件。</source>
        <translation>No calibration records, no file generated.</translation>
    </message>
    <message>
        <source>无法创建文件夹 %1。</source>
        <translation>Cannot create folder %1.</translation>
    </message>
    <message>
        <source>无法生成证书。</source>
        <translation>Cannot generate certificate.</translation>
    </message>
    <message>
        <source>校准记录 %1 无法读取。</source>
        <translation>Calibration record %1 cannot be read.</translation>
    </message>
    <message>
        <source>校准记录无法保存，运行未开始：%1</source>
        <translation>Calibration record cannot be saved, run not started: %1</translation>
    </message>
    <message>
        <source>站 %1：请扫描板卡 ID：</source>
        <translation>Station %1: scan board ID: </translation>
    </message>
    <message>
        <source>运行被信号 %1 中止，各站停止。</source>
        <translation>Run aborted by signal %1, stations stopped.</translation>
    </message>
    <message>
        <source>  校准记录 %1</source>
        <translation>  Calibration record %1</translation>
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
        <source>连接失败，请检查端口是否正确，调试器是否正常！</source>
        <translation>Connection failed: check the port and the tool.</translation>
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
        <source>等待读数 %1/%2</source>
        <translation>Waiting %1/%2</translation>
    </message>
    <message>
        <source>调试器无应答</source>
        <translation>the tool does not answer</translation>
    </message>
    <message>
        <source>串口已断开</source>
        <translation>serial port disconnected</translation>
    </message>
    <message>
        <source>调试器应答NOACK，未检测到板卡</source>
        <translation>the tool answered NOACK: no board found</translation>
    </message>
    <message>
        <source>应答格式错误</source>
        <translation>malformed reply</translation>
    </message>
    <message>
        <source>应答校验值错误</source>
        <translation>reply checksum wrong</translation>
    </message>
    <message>
        <source>未选择串口</source>
        <translation>no serial port chosen</translation>
    </message>
    <message>
        <source>串口无法打开</source>
        <translation>the serial port cannot be opened</translation>
    </message>
    <message>
        <source>命令未能发出</source>
        <translation>the command could not be sent</translation>
    </message>
    <message>
        <source>采集%1</source>
        <translation>Get %1</translation>
    </message>
    <message>
        <source>%1：未采集，未写入板卡。</source>
        <translation>%1: not collected, nothing written.</translation>
    </message>
    <message>
        <source>设置“%1”的值“%2”无效（应为%3），使用默认值 %4。</source>
        <translation>Setting &quot;%1&quot; has an invalid value &quot;%2&quot; (expected %3); using the default %4.</translation>
    </message>
    <message>
        <source> %1 到 %2 的整数</source>
        <translation> a whole number from %1 to %2</translation>
    </message>
    <message>
        <source>大于 0、不超过 100 的百分数</source>
        <translation>a percentage above 0 and up to 100</translation>
    </message>
    <message>
        <source>请先打开校准使能。</source>
        <translation>Switch on Cal mode first.</translation>
    </message>
    <message>
        <source>%1：已写入 %2</source>
        <translation>%1: wrote %2</translation>
    </message>
    <message>
        <source>（%1 个读数的平均值）</source>
        <translation> (mean of %1 readings)</translation>
    </message>
    <message>
        <source>校准值 %1 超出校准范围（%2%），仍要采集吗？</source>
        <translation>Cal value %1 is outside the calibration range (%2%). Collect anyway?</translation>
    </message>
    <message>
        <source>采集L</source>
        <translation>Get L</translation>
    </message>
    <message>
        <source>采集H</source>
        <translation>Get H</translation>
    </message>
    <message>
        <source>调试器串口已断开，正在每秒尝试重新连接……</source>
        <translation>The tool&apos;s serial port is disconnected; trying to reconnect every second…</translation>
    </message>
    <message>
        <source>调试器无应答，连接已断开，正在每秒尝试重新连接……</source>
        <translation>The tool does not answer; disconnected, trying to reconnect every second…</translation>
    </message>
    <message>
        <source>已重新连接调试器（端口%1），仪表读数已恢复。</source>
        <translation>Reconnected to the tool (port %1); meter readings resumed.</translation>
    </message>
    <message>
        <source>端口%1上应答的不是调试器，仍在每秒尝试重新连接……</source>
        <translation>The device answering on port %1 is not the tool; still trying to reconnect every second…</translation>
    </message>
    <message>
        <source>列表中有空项</source>
        <translation>the list has an empty item</translation>
    </message>
    <message>
        <source>“%1”不是数值</source>
        <translation>&quot;%1&quot; is not a number</translation>
    </message>
    <message>
        <source>列表为空</source>
        <translation>the list is empty</translation>
    </message>
    <message>
        <source>有不是数值的校验点</source>
        <translation>a test point is not a number</translation>
    </message>
    <message>
        <source>“%1”超出 0～100</source>
        <translation>&quot;%1&quot; is outside 0 to 100</translation>
    </message>
    <message>
        <source>无法读取板卡的校准范围，本次校验已停止。</source>
        <translation>Cannot read the board&apos;s calibration range; verification stopped.</translation>
    </message>
    <message>
        <source>校验已取消。</source>
        <translation>Verification cancelled.</translation>
    </message>
    <message>
        <source>校验完毕：合格。</source>
        <translation>Verification done: pass.</translation>
    </message>
    <message>
        <source>校验完毕：不合格。</source>
        <translation>Verification done: fail.</translation>
    </message>
    <message>
        <source>校准前校验</source>
        <translation>As-found check</translation>
    </message>
    <message>
        <source>校准后校验</source>
        <translation>As-left check</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Verify</translation>
    </message>
    <message>
        <source>校验点: %1，未校验。</source>
        <translation>Test points: %1; not verified.</translation>
    </message>
    <message>
        <source>允差: 不是有效的数值，未校验。</source>
        <translation>Tolerance: not a valid number; not verified.</translation>
    </message>
    <message>
        <source>板卡的校准零位与校准满度相同（%1），无法校验。</source>
        <translation>The board&apos;s calibration zero equals its span (%1); cannot verify.</translation>
    </message>
    <message>
        <source>板卡的变送零位与变送满度相同（%1），无法校验输出电流。</source>
        <translation>The board&apos;s output zero equals its span (%1); cannot verify the output current.</translation>
    </message>
    <message>
        <source>校验第%1点（%2%）：参考值 %3 %4</source>
        <translation>Verifying point %1 (%2%): reference %3 %4</translation>
    </message>
    <message>
        <source>第%1次读取校准值失败（%2）</source>
        <translation>reading %1 of the cal value failed (%2)</translation>
    </message>
    <message>
        <source>第%1次读取回路电流失败（%2）</source>
        <translation>reading %1 of the loop current failed (%2)</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>电流L（%1 mA）必须小于电流H（%2 mA），未校准。</source>
        <translation>Current L (%1 mA) must be below current H (%2 mA); not calibrated.</translation>
    </message>
    <message>
        <source>DAC自动校准将驱动板卡的输出电流（DAC值 %1 和 %2，约 4 秒），由调试器电流表测量，算出 BSL、BSH 并立即保存到板卡。%3
开始校准吗？</source>
        <translation>The DAC calibration drives the board&apos;s output current (DAC codes %1 and %2, about 4 s), measures it with the tool&apos;s ammeter, computes BSL and BSH and saves them on the board at once. %3
Start the calibration?</translation>
    </message>
    <message>
        <source>校准使能将关闭。</source>
        <translation>Cal mode will be switched off.</translation>
    </message>
    <message>
        <source>DAC自动校准未开始，未写入板卡。</source>
        <translation>DAC calibration not started; nothing written.</translation>
    </message>
    <message>
        <source> 板卡未确认退出DAC模式，输出电流可能仍为DAC值，请给板卡重新上电。</source>
        <translation> The board did not confirm leaving DAC mode: its output may still carry a DAC code. Power the board off and on.</translation>
    </message>
    <message>
        <source> 校准使能已关闭。</source>
        <translation> Cal mode is off.</translation>
    </message>
    <message>
        <source>归一化值</source>
        <translation>normalised value</translation>
    </message>
    <message>
        <source>最近 %1 个读数的校准值波动 %2</source>
        <translation>cal value spread %2 over the last %1 readings</translation>
    </message>
    <message>
        <source>读数不足 %1/%2</source>
        <translation>only %1/%2 readings</translation>
    </message>
    <message>
        <source>读数尚未稳定（%1）。
立即采集将存入最新的%2 %3。
等待读数稳定后再采集（最多 %4 秒），还是立即采集？</source>
        <translation>The reading is not stable yet (%1).
Collecting now stores the latest %2, %3.
Wait until it is stable (at most %4 s), or collect now?</translation>
    </message>
    <message>
        <source>%1：正在等待读数稳定（最多 %2 秒）…</source>
        <translation>%1: waiting for a stable reading (at most %2 s)…</translation>
    </message>
    <message>
        <source>等待稳定</source>
        <translation>Wait</translation>
    </message>
    <message>
        <source>存入 %1</source>
        <translation>Store %1</translation>
    </message>
    <message>
        <source>%1：等待 %2 秒后读数仍未稳定，未采集，未写入板卡。</source>
        <translation>%1: still not stable after %2 s; not collected, nothing written.</translation>
    </message>
    <message>
        <source>%1：已停止等待，未采集，未写入板卡。</source>
        <translation>%1: wait stopped; not collected, nothing written.</translation>
    </message>
    <message>
        <source>%1：等待读数稳定时读取失败，未采集，未写入板卡。</source>
        <translation>%1: a read failed while waiting; not collected, nothing written.</translation>
    </message>
    <message>
        <source>板卡ADC值</source>
        <translation>board ADC value</translation>
    </message>
    <message>
        <source>不稳定 波动 %1</source>
        <translation>Unstable, spread %1</translation>
    </message>
    <message>
        <source>无法确认板卡ID，没有写入任何参数。</source>
        <translation>Could not confirm the board ID; no parameter was written.</translation>
    </message>
    <message>
        <source>另一块板卡：ID %1 → %2</source>
        <translation>Another board: ID %1 → %2</translation>
    </message>
    <message>
        <source>无法读取文件 %1：文件不存在。</source>
        <translation>Cannot read the file %1: it does not exist.</translation>
    </message>
    <message>
        <source>%1 不是普通文件，不能作为参数文件读取。</source>
        <translation>%1 is not a regular file and cannot be read as a parameter file.</translation>
    </message>
    <message>
        <source>文件 %1 太大，不是参数文件（最多 %2 字节）。</source>
        <translation>The file %1 is too large for a parameter file (at most %2 bytes).</translation>
    </message>
    <message>
        <source>无法读取文件 %1：%2</source>
        <translation>Cannot read the file %1: %2</translation>
    </message>
    <message>
        <source>参数文件中的键 &quot;%1&quot; 出现了不止一次。</source>
        <translation>The key &quot;%1&quot; occurs more than once in the parameter file.</translation>
    </message>
    <message>
        <source>参数文件中有未知的键 &quot;%1&quot;。</source>
        <translation>The parameter file has an unknown key &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>参数文件的 &quot;boardId&quot; 应为文本。</source>
        <translation>The parameter file&apos;s &quot;boardId&quot; must be a text.</translation>
    </message>
    <message>
        <source>字段 %1 中有未知的键 &quot;%2&quot;。</source>
        <translation>The field %1 has an unknown key &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; 不是列表中的项目（%3），也不是板卡上原有的代码 %4，未写入。</source>
        <translation>%1: &quot;%2&quot; is no item of the list (%3) nor the board&apos;s own code %4; not written.</translation>
    </message>
    <message>
        <source>没有写入任何参数。</source>
        <translation>No parameter was written.</translation>
    </message>
    <message>
        <source>参数文件读自板卡 ID %1，现在连接的是板卡 ID %2：--all 只写回原来的板卡，另一块板卡只能写入配置（不加 --all）。</source>
        <translation>The parameter file was read from board ID %1, the board connected is ID %2: --all writes only back onto the board it was read from; another board takes the configuration only (without --all).</translation>
    </message>
    <message>
        <source>（未注明）</source>
        <translation>(not named)</translation>
    </message>
    <message>
        <source>参数文件要写入的 ID %1 与它所读自的板卡 ID %2 不同：--all 不会把一块板卡的校准数据写到另一个 ID 下。</source>
        <translation>The parameter file would write the ID %1, not the ID %2 of the board it was read from: --all does not put one board&apos;s calibration under another ID.</translation>
    </message>
    <message>
        <source>板卡未改变：没有写入任何参数。</source>
        <translation>The board is unchanged: no parameter was written.</translation>
    </message>
    <message>
        <source>部分参数可能已写入，但没有保存：板卡断电重启后仍为原来保存的参数。</source>
        <translation>Some parameters may have been written but were not saved: after a power cycle the board has its saved parameters again.</translation>
    </message>
    <message>
        <source>保存命令没有得到确认：板卡可能已保存新参数，也可能仍为原来保存的参数，请重新读取核对。</source>
        <translation>The save was not confirmed: the board may have saved the new parameters or still hold its old ones; read the board again to check.</translation>
    </message>
    <message>
        <source>新参数已保存，但读回的数据与写入的不一致。</source>
        <translation>The new parameters were saved, but what was read back differs from what was written.</translation>
    </message>
    <message>
        <source>新参数已保存，但无法读回核对。</source>
        <translation>The new parameters were saved, but could not be read back to check.</translation>
    </message>
    <message>
        <source>校准前参数属于板卡 ID %1，现在连接的是板卡 ID %2，不能恢复到另一块板卡上。板卡未改变。</source>
        <translation>The as-found values belong to board ID %1, the board connected is ID %2: they are not restored onto another board. The board is unchanged.</translation>
    </message>
    <message>
        <source>已建立连接!</source>
        <translation>Connected!</translation>
    </message>
    <message>
        <source>校验第%1点时通信中断（%2），校验已停止，未完成。</source>
        <translation>Communication lost at point %1 (%2): the verification stopped, not completed.</translation>
    </message>
    <message>
        <source>当前端口%1与调试器连接成功！</source>
        <translation>Port %1: connected to the tool.</translation>
    </message>
    <message>
        <source>参数文件版本 %1 不受支持：它来自更新的程序（本程序读取版本 %2 和 %3）。</source>
        <translation>Parameter file version %1 is not supported: it comes from a newer program (this program reads versions %2 and %3).</translation>
    </message>
    <message>
        <source>参数文件版本 %1 不受支持（本程序读取版本 %2 和 %3）。</source>
        <translation>Parameter file version %1 is not supported (this program reads versions %2 and %3).</translation>
    </message>
    <message>
        <source>参数文件中有未知的字段 %1（版本 %2 的参数文件用 %3 作键）。</source>
        <translation>The parameter file has an unknown field %1 (a version %2 file uses the key %3).</translation>
    </message>
    <message>
        <source>包含因子 k 须为大于 0 的数：%1</source>
        <translation>Coverage factor k must be a number greater than 0: %1</translation>
    </message>
    <message>
        <source>准确度应写作“读数百分比%+固定值”，如 0.01%+0.002：%1</source>
        <translation>Accuracy must be written as &quot;percent of reading%+fixed value&quot;, e.g. 0.01%+0.002: %1</translation>
    </message>
    <message>
        <source>没有扫码枪可以读取板卡 ID。</source>
        <translation>No barcode scanner available to read the board ID.</translation>
    </message>
    <message>
        <source>没有扫到板卡 ID。</source>
        <translation>No board ID scanned.</translation>
    </message>
    <message>
        <source>设置 %1 已损坏，不分配 ID。</source>
        <translation>Settings %1 are corrupt, no ID allocated.</translation>
    </message>
    <message>
        <source>ID 范围 %1～%2 已全部分配。</source>
        <translation>All IDs in range %1 to %2 are allocated.</translation>
    </message>
    <message>
        <source>无法记下已分配的 ID %1，不分配。</source>
        <translation>Cannot record allocated ID %1, not allocating.</translation>
    </message>
    <message>
        <source>此处不能生成文件。</source>
        <translation>Files cannot be generated here.</translation>
    </message>
    <message>
        <source>未知的键 &quot;%1&quot;（可用：%2）。</source>
        <translation>Unknown key &quot;%1&quot; (available: %2).</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 应为数值，而不是 %2。</source>
        <translation>&quot;%1&quot; should be a number, not %2.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 为 %2，应大于 %3。</source>
        <translation>&quot;%1&quot; is %2, should be greater than %3.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 为 %2，超出 %3 ～ %4。</source>
        <translation>&quot;%1&quot; is %2, outside %3 to %4.</translation>
    </message>
    <message>
        <source>缺少 &quot;%1&quot;。</source>
        <translation>Missing &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 应为整数，而不是 %2。</source>
        <translation>&quot;%1&quot; should be an integer, not %2.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 应为文本，而不是 %2。</source>
        <translation>&quot;%1&quot; should be text, not %2.</translation>
    </message>
    <message>
        <source>是单块板卡自己的值（ID、DAC代码或采集值），模板不能带到别的板卡上</source>
        <translation>is a value of the individual board (ID, DAC code or collected value), a template cannot carry it to another board</translation>
    </message>
    <message>
        <source>写全部不写此字段</source>
        <translation>Write all does not write this field</translation>
    </message>
    <message>
        <source>写全部总是写入 0</source>
        <translation>Write all always writes 0</translation>
    </message>
    <message>
        <source>&quot;source&quot; 为 &quot;%1&quot;，应为 &quot;board&quot;、&quot;scanner&quot; 或 &quot;range&quot;。</source>
        <translation>&quot;source&quot; is &quot;%1&quot;, should be &quot;board&quot;, &quot;scanner&quot; or &quot;range&quot;.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 只用于 &quot;source&quot;: &quot;range&quot;。</source>
        <translation>&quot;%1&quot; is only used with &quot;source&quot;: &quot;range&quot;.</translation>
    </message>
    <message>
        <source>ID 范围 %1 ～ %2 无效：&quot;first&quot; 不能大于 &quot;last&quot;。</source>
        <translation>ID range %1 to %2 is invalid: &quot;first&quot; cannot be greater than &quot;last&quot;.</translation>
    </message>
    <message>
        <source>&quot;points&quot; 应为校验点（量程的百分数）的非空列表，如 [0, 50, 100]。</source>
        <translation>&quot;points&quot; should be a non-empty list of verification points (percent of span), e.g. [0, 50, 100].</translation>
    </message>
    <message>
        <source>&quot;points&quot; 中的 %1 不是数值。</source>
        <translation>%1 in &quot;points&quot; is not a number.</translation>
    </message>
    <message>
        <source>&quot;points&quot;：%1。</source>
        <translation>&quot;points&quot;: %1.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 为 %2，应为 &quot;percent-of-span&quot;、&quot;percent-of-reading&quot; 或 &quot;absolute&quot;。</source>
        <translation>&quot;%1&quot; is %2, should be &quot;percent-of-span&quot;, &quot;percent-of-reading&quot; or &quot;absolute&quot;.</translation>
    </message>
    <message>
        <source>&quot;decisionRule&quot; 为 &quot;%1&quot;，应为 &quot;simple&quot;、&quot;guard-band&quot; 或 &quot;non-binary&quot;。</source>
        <translation>&quot;decisionRule&quot; is &quot;%1&quot;, should be &quot;simple&quot;, &quot;guard-band&quot; or &quot;non-binary&quot;.</translation>
    </message>
    <message>
        <source>&quot;order&quot; 为 &quot;%1&quot;，应为 &quot;%2&quot; 或 &quot;%3&quot;。</source>
        <translation>&quot;order&quot; is &quot;%1&quot;, should be &quot;%2&quot; or &quot;%3&quot;.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 应为电流（mA）数值，而不是 %2。</source>
        <translation>&quot;%1&quot; should be a current value (mA), not %2.</translation>
    </message>
    <message>
        <source>应给出 &quot;fields&quot;（字段及其文本）或 &quot;file&quot;（参数文件）二者之一。</source>
        <translation>Give either &quot;fields&quot; (fields and their text) or &quot;file&quot; (parameter file).</translation>
    </message>
    <message>
        <source>&quot;fields&quot; 应为非空对象：参数名及其文本，如 {&quot;filter&quot;: &quot;10&quot;}。</source>
        <translation>&quot;fields&quot; should be a non-empty object: parameter names and their text, e.g. {&quot;filter&quot;: &quot;10&quot;}.</translation>
    </message>
    <message>
        <source>模板中有未知的参数 &quot;%1&quot;。</source>
        <translation>Unknown parameter &quot;%1&quot; in template.</translation>
    </message>
    <message>
        <source>模板不能含 %1：%2。</source>
        <translation>A template cannot contain %1: %2.</translation>
    </message>
    <message>
        <source>模板字段 %1 应为文本，而不是 %2。</source>
        <translation>Template field %1 should be text, not %2.</translation>
    </message>
    <message>
        <source>模板字段 %1：%2</source>
        <translation>Template field %1: %2</translation>
    </message>
    <message>
        <source>&quot;file&quot; 应为参数文件的路径。</source>
        <translation>&quot;file&quot; should be the path of a parameter file.</translation>
    </message>
    <message>
        <source>模板文件：%1</source>
        <translation>Template file: %1</translation>
    </message>
    <message>
        <source>模板文件 %1：%2</source>
        <translation>Template file %1: %2</translation>
    </message>
    <message>
        <source>模板文件 %1：%2 的代码 &quot;%3&quot; 不是列表中的项目，不能用于别的板卡。</source>
        <translation>Template file %1: code &quot;%3&quot; of %2 is not an item in the list, it cannot be used for another board.</translation>
    </message>
    <message>
        <source>&quot;stability&quot; 应为对象，如 {&quot;readings&quot;: 6, &quot;bandPercent&quot;: 0.02, &quot;timeoutS&quot;: 30}。</source>
        <translation>&quot;stability&quot; should be an object, e.g. {&quot;readings&quot;: 6, &quot;bandPercent&quot;: 0.02, &quot;timeoutS&quot;: 30}.</translation>
    </message>
    <message>
        <source>&quot;output&quot; 不能为空。</source>
        <translation>&quot;output&quot; cannot be empty.</translation>
    </message>
    <message>
        <source>&quot;format&quot; 为 &quot;%1&quot;，应为 &quot;pdf&quot; 或 &quot;png&quot;。</source>
        <translation>&quot;format&quot; is &quot;%1&quot;, should be &quot;pdf&quot; or &quot;png&quot;.</translation>
    </message>
    <message>
        <source>工序缺少 &quot;identify&quot; 步骤：每块板卡先识别其 ID。</source>
        <translation>The procedure has no &quot;identify&quot; step: each board first identifies its ID.</translation>
    </message>
    <message>
        <source>&quot;identify&quot; 必须是第一步。</source>
        <translation>&quot;identify&quot; must be the first step.</translation>
    </message>
    <message>
        <source>%1 必须在 %2 之前：来样校验测的是未改动的板卡。</source>
        <translation>%1 must come before %2: as-found verification measures the unaltered board.</translation>
    </message>
    <message>
        <source>%1 必须在 %2 之后：出厂校验测的是改动完的板卡。</source>
        <translation>%1 must come after %2: as-left verification measures the finished board.</translation>
    </message>
    <message>
        <source>%1 之后需要 &quot;write-all&quot; 步骤，板卡才会保存其结果。</source>
        <translation>%1 needs a &quot;write-all&quot; step after it, so the board saves its results.</translation>
    </message>
    <message>
        <source>&quot;write-all&quot; 必须在 %1 之后。</source>
        <translation>&quot;write-all&quot; must come after %1.</translation>
    </message>
    <message>
        <source>%1 必须在 %2 之前：采集点存的是归一化值，之后的归一化会使其失效。</source>
        <translation>%1 must come before %2: collected points store normalised values, a later normalisation invalidates them.</translation>
    </message>
    <message>
        <source>%1 必须在 %2 之后：证书和标签在板卡的记录结束后才做。</source>
        <translation>%1 must come after %2: the certificate and label are made after the board&apos;s record is finished.</translation>
    </message>
    <message>
        <source>&quot;linearisation&quot; 采集 %1 个点，而模板的采集点数（point_count）为 %2 个点。</source>
        <translation>&quot;linearisation&quot; collects %1 points, but the template&apos;s point count (point_count) is %2 points.</translation>
    </message>
    <message>
        <source>工序文件不是有效的 JSON（第 %1 个字节处：%2）。</source>
        <translation>The procedure file is not valid JSON (at byte %1: %2).</translation>
    </message>
    <message>
        <source>工序文件不是一个 JSON 对象。</source>
        <translation>The procedure file is not a JSON object.</translation>
    </message>
    <message>
        <source>工序文件中的键 &quot;%1&quot; 出现了不止一次。</source>
        <translation>Key &quot;%1&quot; occurs more than once in the procedure file.</translation>
    </message>
    <message>
        <source>这不是VM-8KP工序文件（&quot;format&quot; 应为 &quot;%1&quot;）。</source>
        <translation>This is not a VM-8KP procedure file (&quot;format&quot; should be &quot;%1&quot;).</translation>
    </message>
    <message>
        <source>工序文件版本 %1 不受支持：它来自更新的程序（本程序读取版本 %2）。</source>
        <translation>Procedure file version %1 is not supported: it comes from a newer program (this program reads version %2).</translation>
    </message>
    <message>
        <source>工序文件版本 %1 不受支持（本程序读取版本 %2）。</source>
        <translation>Procedure file version %1 is not supported (this program reads version %2).</translation>
    </message>
    <message>
        <source>工序文件缺少名称 &quot;name&quot;（文本）。</source>
        <translation>The procedure file has no name &quot;name&quot; (text).</translation>
    </message>
    <message>
        <source>工序文件缺少步骤 &quot;steps&quot;（非空列表）。</source>
        <translation>The procedure file has no steps &quot;steps&quot; (non-empty list).</translation>
    </message>
    <message>
        <source>第 %1 步（%2）：</source>
        <translation>Step %1 (%2): </translation>
    </message>
    <message>
        <source>第 %1 步：</source>
        <translation>Step %1: </translation>
    </message>
    <message>
        <source>步骤应为对象，如 {&quot;step&quot;: &quot;identify&quot;}。</source>
        <translation>A step should be an object, e.g. {&quot;step&quot;: &quot;identify&quot;}.</translation>
    </message>
    <message>
        <source>缺少 &quot;step&quot;。</source>
        <translation>Missing &quot;step&quot;.</translation>
    </message>
    <message>
        <source>未知的步骤 %1（可用：%2）。</source>
        <translation>Unknown step %1 (available: %2).</translation>
    </message>
    <message>
        <source>每个步骤只能出现一次。</source>
        <translation>Each step can appear only once.</translation>
    </message>
    <message>
        <source>无法读取工序文件 %1：文件不存在。</source>
        <translation>Cannot read procedure file %1: file does not exist.</translation>
    </message>
    <message>
        <source>%1 不是普通文件，不能作为工序文件读取。</source>
        <translation>%1 is not a regular file, it cannot be read as a procedure file.</translation>
    </message>
    <message>
        <source>文件 %1 太大，不是工序文件（最多 %2 字节）。</source>
        <translation>File %1 is too large for a procedure file (max. %2 bytes).</translation>
    </message>
    <message>
        <source>无法读取工序文件 %1：%2</source>
        <translation>Cannot read procedure file %1: %2</translation>
    </message>
    <message>
        <source>%1：“%2”不是 %3 到 %4 之间的整数</source>
        <translation>%1: &quot;%2&quot; is not an integer from %3 to %4</translation>
    </message>
    <message>
        <source>%1：未设置</source>
        <translation>%1: not set</translation>
    </message>
    <message>
        <source>%1：只能含可打印的 ASCII 字符</source>
        <translation>%1: may only contain printable ASCII characters</translation>
    </message>
    <message>
        <source>%1：“%2”中只有“%3”会被替换</source>
        <translation>%1: only &quot;%3&quot; in &quot;%2&quot; is replaced</translation>
    </message>
    <message>
        <source>%1：须恰好含一个“%2”（设定值）</source>
        <translation>%1: must contain exactly one &quot;%2&quot; (set value)</translation>
    </message>
    <message>
        <source>%1：不能含“%2”</source>
        <translation>%1: must not contain &quot;%2&quot;</translation>
    </message>
    <message>
        <source>%1：未设置参考源的串口</source>
        <translation>%1: reference source serial port not set</translation>
    </message>
    <message>
        <source>%1：波特率 %2 无效</source>
        <translation>%1: invalid baud rate %2</translation>
    </message>
    <message>
        <source>%1：行尾只能是 lf、crlf 或 cr</source>
        <translation>%1: line ending must be lf, crlf or cr</translation>
    </message>
    <message>
        <source>%1：%2 ms 超出 0 到 %3 ms</source>
        <translation>%1: %2 ms is outside 0 to %3 ms</translation>
    </message>
    <message>
        <source>%1：%2 ms 超出 1 到 %3 ms</source>
        <translation>%1: %2 ms is outside 1 to %3 ms</translation>
    </message>
    <message>
        <source>%1：允许偏差须大于 0</source>
        <translation>%1: tolerance must be greater than 0</translation>
    </message>
    <message>
        <source>%1：“%2”不是 lf、crlf 或 cr</source>
        <translation>%1: &quot;%2&quot; is not lf, crlf or cr</translation>
    </message>
    <message>
        <source>%1：“%2”不是允许偏差（例如“0.5%”、“0.01”或“0.5%, 0.01”）</source>
        <translation>%1: &quot;%2&quot; is not a tolerance (e.g. &quot;0.5%&quot;, &quot;0.01&quot; or &quot;0.5%, 0.01&quot;)</translation>
    </message>
    <message>
        <source>参考源端口 %1 出错：%2</source>
        <translation>Reference source port %1 error: %2</translation>
    </message>
    <message>
        <source>参考源正在设定上一个值</source>
        <translation>Reference source is still setting the previous value</translation>
    </message>
    <message>
        <source>参考源设置有误：%1</source>
        <translation>Reference source settings are invalid: %1</translation>
    </message>
    <message>
        <source>参考值不是有限的数</source>
        <translation>Reference value is not a finite number</translation>
    </message>
    <message>
        <source>参考源的设定已取消</source>
        <translation>Reference source setting cancelled</translation>
    </message>
    <message>
        <source>无法打开参考源端口 %1：%2</source>
        <translation>Cannot open reference source port %1: %2</translation>
    </message>
    <message>
        <source>无法向参考源端口 %1 发送“%2”：%3</source>
        <translation>Cannot send &quot;%2&quot; to reference source port %1: %3</translation>
    </message>
    <message>
        <source>参考源对“%1”的应答过长，没有行尾</source>
        <translation>Reference source reply to &quot;%1&quot; is too long, no line ending</translation>
    </message>
    <message>
        <source>参考源对“%1”无应答</source>
        <translation>No reply from reference source to &quot;%1&quot;</translation>
    </message>
    <message>
        <source>参考源报告错误：%1</source>
        <translation>Reference source reports an error: %1</translation>
    </message>
    <message>
        <source>参考源对“%1”的应答“%2”不是数字</source>
        <translation>Reference source reply &quot;%2&quot; to &quot;%1&quot; is not a number</translation>
    </message>
    <message>
        <source>参考源读数 %1 与设定值 %2 相差超过 %3</source>
        <translation>Reference source reading %1 differs from set value %2 by more than %3</translation>
    </message>
    <message>
        <source>无法连接端口 %1 上的调试器。</source>
        <translation>Cannot connect to the tool on port %1.</translation>
    </message>
    <message>
        <source>已停止。</source>
        <translation>Stopped.</translation>
    </message>
    <message>
        <source>无法读取板卡。</source>
        <translation>Cannot read the board.</translation>
    </message>
    <message>
        <source>没有得到板卡 ID。</source>
        <translation>No board ID received.</translation>
    </message>
    <message>
        <source>板卡 ID “%1”不是有效的 ID。</source>
        <translation>Board ID &quot;%1&quot; is not a valid ID.</translation>
    </message>
    <message>
        <source>板卡 ID %1 未能写入。</source>
        <translation>Board ID %1 could not be written.</translation>
    </message>
    <message>
        <source>板卡 ID 读回为 %1，应为 %2。</source>
        <translation>Board ID read back as %1, expected %2.</translation>
    </message>
    <message>
        <source>校验未完成。</source>
        <translation>Verification incomplete.</translation>
    </message>
    <message>
        <source>%1不合格。</source>
        <translation>%1 failed.</translation>
    </message>
    <message>
        <source>DAC 校准未完成。</source>
        <translation>DAC calibration incomplete.</translation>
    </message>
    <message>
        <source>写入后读回不一致：%1</source>
        <translation>Read-back after write does not match: %1</translation>
    </message>
    <message>
        <source>全部写入未完成。</source>
        <translation>Write all incomplete.</translation>
    </message>
    <message>
        <source>无法进入校准模式。</source>
        <translation>Cannot enter calibration mode.</translation>
    </message>
    <message>
        <source>第%1点的标准值不是数字。</source>
        <translation>Standard value of point %1 is not a number.</translation>
    </message>
    <message>
        <source>参考值未能设定。</source>
        <translation>Reference could not be set.</translation>
    </message>
    <message>
        <source>采集%1：%2 秒内读数未稳定，未采集。</source>
        <translation>Collect %1: reading not stable within %2 s, not collected.</translation>
    </message>
    <message>
        <source>采集%1未完成。</source>
        <translation>Collect %1 incomplete.</translation>
    </message>
    <message>
        <source>归一化：%1 秒内读数未稳定，未采集。</source>
        <translation>Normalisation: reading not stable within %1 s, not collected.</translation>
    </message>
    <message>
        <source>归一化采集未完成。</source>
        <translation>Normalisation collect incomplete.</translation>
    </message>
    <message>
        <source>没有给出工作站：请给出设置中的站名或端口。</source>
        <translation>No station given: give a station name or port from the settings.</translation>
    </message>
    <message>
        <source>工作站名称为空。</source>
        <translation>Station name is empty.</translation>
    </message>
    <message>
        <source>工作站 %1 给出了不止一次。</source>
        <translation>Station %1 given more than once.</translation>
    </message>
    <message>
        <source>设置中有 %1 个名为 %2 的工作站，无法确定用哪一个。</source>
        <translation>The settings contain %1 stations named %2; cannot tell which one to use.</translation>
    </message>
    <message>
        <source>工作站 %1 在设置中既没有端口标识也没有端口。</source>
        <translation>Station %1 has neither a port identity nor a port in the settings.</translation>
    </message>
    <message>
        <source>工作站 %1（%2）未连接。</source>
        <translation>Station %1 (%2) not connected.</translation>
    </message>
    <message>
        <source>%1 既不是设置中的工作站，也不是现有的端口。</source>
        <translation>%1 is neither a station in the settings nor an existing port.</translation>
    </message>
    <message>
        <source>%1 和 %2 是同一个端口（%3）。</source>
        <translation>%1 and %2 are the same port (%3).</translation>
    </message>
</context>
<context>
    <name>records</name>
    <message>
        <source>记录 %1 属于板卡 ID %2，当前板卡 ID 为 %3。</source>
        <translation>The record %1 belongs to board ID %2; the board connected now has ID %3.</translation>
    </message>
    <message>
        <source>操作员姓名中不能有控制字符。</source>
        <translation>An operator name cannot contain control characters.</translation>
    </message>
    <message>
        <source>校准记录无法保存，操作未开始：%1</source>
        <translation>The calibration record cannot be kept; the operation did not start: %1</translation>
    </message>
    <message>
        <source>记录未能开始。</source>
        <translation>The record could not begin.</translation>
    </message>
    <message>
        <source>校准记录数据库 %1 已损坏（%2），不能再写入；记录仍可查看。</source>
        <translation>The records database %1 is damaged (%2) and can no longer be written; its records can still be viewed.</translation>
    </message>
    <message>
        <source>校准记录数据库 %1 没有标识（%2）。</source>
        <translation>The records database %1 has no id (%2).</translation>
    </message>
    <message>
        <source>校准记录数据库 %1 不是本工位原来的数据库（原标识 %2，现为 %3）：它被删除或替换了。确认之前不能进行改写板卡的操作（vm8kp-cli records accept-new-store）。</source>
        <translation>The records database %1 is not this bench&apos;s own (it was %2, now %3): it was deleted or replaced. Work that changes the board waits until it is accepted (vm8kp-cli records accept-new-store).</translation>
    </message>
    <message>
        <source>日志文件 %1 未导入（%2），保留原处。</source>
        <translation>The journal file %1 was not taken in (%2) and stays where it is.</translation>
    </message>
    <message>
        <source>校准记录数据库 %1 暂时不能写入。</source>
        <translation>The records database %1 cannot be written at the moment.</translation>
    </message>
    <message>
        <source>校准记录数据库所在的磁盘（%1）已满。</source>
        <translation>The disk of the records database (%1) is full.</translation>
    </message>
    <message>
        <source>校准记录数据库 %1 或其文件夹不可写。</source>
        <translation>The records database %1 or its folder cannot be written.</translation>
    </message>
    <message>
        <source>校准记录数据库 %1 不能写入（%2）。</source>
        <translation>The records database %1 cannot be written (%2).</translation>
    </message>
    <message>
        <source>操作员姓名不能为空。</source>
        <translation>The operator&apos;s name must not be empty.</translation>
    </message>
    <message>
        <source>操作员姓名最多 %1 个字符。</source>
        <translation>The operator&apos;s name has at most %1 characters.</translation>
    </message>
    <message>
        <source>签名的含义只能是 reviewed（已审核）或 approved（已批准）。</source>
        <translation>A signature means reviewed or approved, nothing else.</translation>
    </message>
    <message>
        <source>此工作台没有用户：审核和批准需要先添加用户。</source>
        <translation>This bench has no users: review and approval need users first.</translation>
    </message>
    <message>
        <source>%1 执行了这次校准，不能批准自己的记录。</source>
        <translation>%1 performed this calibration and cannot approve their own record.</translation>
    </message>
    <message>
        <source>用户名或密码不正确。</source>
        <translation>Wrong user name or password.</translation>
    </message>
    <message>
        <source>用户 %1 已停用。</source>
        <translation>The user %1 is disabled.</translation>
    </message>
    <message>
        <source>用户 %1 的角色是 %2，此操作需要 %3。</source>
        <translation>The user %1 has the role %2; this needs %3.</translation>
    </message>
    <message>
        <source>没有用户 %1。</source>
        <translation>There is no user %1.</translation>
    </message>
    <message>
        <source>用户 %1 已存在。</source>
        <translation>The user %1 already exists.</translation>
    </message>
    <message>
        <source>密码不能为空。</source>
        <translation>The password must not be empty.</translation>
    </message>
    <message>
        <source>无法计算密码的散列值。</source>
        <translation>The password&apos;s hash could not be computed.</translation>
    </message>
    <message>
        <source>合格</source>
        <translation>Pass</translation>
    </message>
    <message>
        <source>不合格</source>
        <translation>Fail</translation>
    </message>
    <message>
        <source>有条件合格</source>
        <translation>Conditional pass</translation>
    </message>
    <message>
        <source>有条件不合格</source>
        <translation>Conditional fail</translation>
    </message>
    <message>
        <source>未测得</source>
        <translation>Not measured</translation>
    </message>
    <message>
        <source>未验证</source>
        <translation>Not verified</translation>
    </message>
    <message>
        <source>上行</source>
        <translation>Upward</translation>
    </message>
    <message>
        <source>下行</source>
        <translation>Downward</translation>
    </message>
    <message>
        <source>上行和下行（含回差）</source>
        <translation>Upward and downward (with hysteresis)</translation>
    </message>
    <message>
        <source>±%1 % 量程</source>
        <translation>±%1 % of range</translation>
    </message>
    <message>
        <source>%1 % 量程</source>
        <translation>%1 % of range</translation>
    </message>
    <message>
        <source>%1 % 读数</source>
        <translation>%1 % of reading</translation>
    </message>
    <message>
        <source>测试点 %</source>
        <translation>Test point %</translation>
    </message>
    <message>
        <source>方向</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>参考值</source>
        <translation>Reference value</translation>
    </message>
    <message>
        <source>测量值</source>
        <translation>Measured value</translation>
    </message>
    <message>
        <source>误差 % 量程</source>
        <translation>Error % of range</translation>
    </message>
    <message>
        <source>允差 % 量程</source>
        <translation>Tolerance % of range</translation>
    </message>
    <message>
        <source>U (k=2)</source>
        <translation>U (k=2)</translation>
    </message>
    <message>
        <source>判定</source>
        <translation>Decision</translation>
    </message>
    <message>
        <source>期望值 mA</source>
        <translation>Expected mA</translation>
    </message>
    <message>
        <source>测量值 mA</source>
        <translation>Measured mA</translation>
    </message>
    <message>
        <source>误差 % (16 mA)</source>
        <translation>Error % (16 mA)</translation>
    </message>
    <message>
        <source>允差 % (16 mA)</source>
        <translation>Tolerance % (16 mA)</translation>
    </message>
    <message>
        <source>U (k=2) mA</source>
        <translation>U (k=2) mA</translation>
    </message>
    <message>
        <source>测试点结论</source>
        <translation>Test point result</translation>
    </message>
    <message>
        <source>未完成</source>
        <translation>Incomplete</translation>
    </message>
    <message>
        <source>本记录没有这项验证。</source>
        <translation>This record has no such verification.</translation>
    </message>
    <message>
        <source>结论</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>示值允差</source>
        <translation>Reading tolerance</translation>
    </message>
    <message>
        <source>电流允差</source>
        <translation>Current tolerance</translation>
    </message>
    <message>
        <source>校准量程</source>
        <translation>Calibrated range</translation>
    </message>
    <message>
        <source>输出范围</source>
        <translation>Output range</translation>
    </message>
    <message>
        <source>%1 … %2%3 (4 … 20 mA)</source>
        <translation>%1 … %2%3 (4 … 20 mA)</translation>
    </message>
    <message>
        <source>部分参考值为标称值，未测量。</source>
        <translation>Some reference values are nominal, not measured.</translation>
    </message>
    <message>
        <source>验证已取消。</source>
        <translation>Verification cancelled.</translation>
    </message>
    <message>
        <source>有测试点的 TUR 低于 4:1。</source>
        <translation>Some test points have a TUR below 4:1.</translation>
    </message>
    <message>
        <source>示值</source>
        <translation>Reading</translation>
    </message>
    <message>
        <source>输出电流 mA</source>
        <translation>Output current mA</translation>
    </message>
    <message>
        <source> 标称</source>
        <translation> nominal</translation>
    </message>
    <message>
        <source>未测得的点: %1</source>
        <translation>Points not measured: %1</translation>
    </message>
    <message>
        <source>U 不含参考值的不确定度（未指定参考标准，或参考值未测量）。</source>
        <translation>U does not include the uncertainty of the reference value (no reference standard specified, or the reference value was not measured).</translation>
    </message>
    <message>
        <source>校准后</source>
        <translation>As-left</translation>
    </message>
    <message>
        <source>校准前</source>
        <translation>As-found</translation>
    </message>
    <message>
        <source>示值误差</source>
        <translation>Reading error</translation>
    </message>
    <message>
        <source>电流误差</source>
        <translation>Current error</translation>
    </message>
    <message>
        <source>允差 ±%1 %</source>
        <translation>Tolerance ±%1 %</translation>
    </message>
    <message>
        <source>测试点 (% 量程)</source>
        <translation>Test point (% of range)</translation>
    </message>
    <message>
        <source>误差 (% 量程)</source>
        <translation>Error (% of range)</translation>
    </message>
    <message>
        <source>验证没有可画的误差</source>
        <translation>The verification has no errors to plot</translation>
    </message>
    <message>
        <source>没有验证数据</source>
        <translation>No verification data</translation>
    </message>
    <message>
        <source>毫伏</source>
        <translation>Millivolts</translation>
    </message>
    <message>
        <source>电阻</source>
        <translation>Resistance</translation>
    </message>
    <message>
        <source>压力</source>
        <translation>Pressure</translation>
    </message>
    <message>
        <source>电流</source>
        <translation>Current</translation>
    </message>
    <message>
        <source>计量标准与溯源性</source>
        <translation>Reference standards and traceability</translation>
    </message>
    <message>
        <source>类别</source>
        <translation>Category</translation>
    </message>
    <message>
        <source>编号</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>型号</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>制造商</source>
        <translation>Manufacturer</translation>
    </message>
    <message>
        <source>准确度</source>
        <translation>Accuracy</translation>
    </message>
    <message>
        <source>证书编号</source>
        <translation>Certificate number</translation>
    </message>
    <message>
        <source>有效期至</source>
        <translation>Due date</translation>
    </message>
    <message>
        <source>计量标准 %1 超过有效期使用，由 %2 批准：%3</source>
        <translation>Reference standard %1 used past its due date, approved by %2: %3</translation>
    </message>
    <message>
        <source>本记录未记载所用的计量标准。</source>
        <translation>This record does not state the reference standards used.</translation>
    </message>
    <message>
        <source>溯源性</source>
        <translation>Traceability</translation>
    </message>
    <message>
        <source>判定规则</source>
        <translation>Decision rule</translation>
    </message>
    <message>
        <source>保护带判定（ILAC-G8）：接受限为允差减去扩展不确定度 U，误差在接受限内判为合格，否则判为不合格。</source>
        <translation>Guard band decision (ILAC-G8): the acceptance limit is the tolerance minus the expanded uncertainty U; an error within the acceptance limit is judged a pass, otherwise a fail.</translation>
    </message>
    <message>
        <source>非二元判定（ILAC-G8）：误差加减 U 均在允差内为合格；误差在允差内而 U 超出为有条件合格；误差超出允差而减去 U 后在允差内为有条件不合格；否则为不合格。</source>
        <translation>Non-binary decision (ILAC-G8): pass if the error plus and minus U both lie within the tolerance; conditional pass if the error is within the tolerance but U extends beyond it; conditional fail if the error is outside the tolerance but within it after subtracting U; otherwise fail.</translation>
    </message>
    <message>
        <source>简单接受（ILAC-G8）：误差在允差内判为合格，不考虑测量不确定度。</source>
        <translation>Simple acceptance (ILAC-G8): an error within the tolerance is judged a pass, without considering measurement uncertainty.</translation>
    </message>
    <message>
        <source>简单接受：误差在允差内判为合格；本记录未说明判定规则与测量不确定度。</source>
        <translation>Simple acceptance: an error within the tolerance is judged a pass; this record does not state the decision rule or measurement uncertainty.</translation>
    </message>
    <message>
        <source>规则</source>
        <translation>Rule</translation>
    </message>
    <message>
        <source>环境条件</source>
        <translation>Environmental conditions</translation>
    </message>
    <message>
        <source>本次录入</source>
        <translation>Entered for this record</translation>
    </message>
    <message>
        <source>工作台当班确认的值</source>
        <translation>Values confirmed for the current shift at the workbench</translation>
    </message>
    <message>
        <source>温度</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>相对湿度</source>
        <translation>Relative humidity</translation>
    </message>
    <message>
        <source>来源</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>本记录未记载环境条件。</source>
        <translation>This record does not state the environmental conditions.</translation>
    </message>
    <message>
        <source>所做的调整</source>
        <translation>Adjustments made</translation>
    </message>
    <message>
        <source>调整</source>
        <translation>Adjustment</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>DAC 基准电流校准</source>
        <translation>DAC reference current calibration</translation>
    </message>
    <message>
        <source>BSL %1 → %2，BSH %3 → %4</source>
        <translation>BSL %1 → %2, BSH %3 → %4</translation>
    </message>
    <message>
        <source>线性化点采集</source>
        <translation>Linearization point acquisition</translation>
    </message>
    <message>
        <source>第 %1 点：标准值 %2，采集值 %3</source>
        <translation>Point %1: standard value %2, collected value %3</translation>
    </message>
    <message>
        <source>归一化</source>
        <translation>Normalisation</translation>
    </message>
    <message>
        <source>%1：采集值 %2</source>
        <translation>%1: collected value %2</translation>
    </message>
    <message>
        <source>满度</source>
        <translation>Full scale</translation>
    </message>
    <message>
        <source>零点</source>
        <translation>Zero</translation>
    </message>
    <message>
        <source>应用参数</source>
        <translation>Apply parameters</translation>
    </message>
    <message>
        <source>%1 项</source>
        <translation>%1 items</translation>
    </message>
    <message>
        <source>恢复校准前参数</source>
        <translation>Restore pre-calibration parameters</translation>
    </message>
    <message>
        <source>写入参数</source>
        <translation>Write parameters</translation>
    </message>
    <message>
        <source>%1 项（无校准前参数可比）</source>
        <translation>%1 items (no pre-calibration parameters to compare)</translation>
    </message>
    <message>
        <source>参数无变化</source>
        <translation>No parameter changes</translation>
    </message>
    <message>
        <source>本记录中没有调整：校准前与校准后为同一状态。</source>
        <translation>No adjustments in this record: as-found and as-left are the same state.</translation>
    </message>
    <message>
        <source>操作员</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>审核员</source>
        <translation>Reviewer</translation>
    </message>
    <message>
        <source>管理员</source>
        <translation>Administrator</translation>
    </message>
    <message>
        <source>签名</source>
        <translation>Signature</translation>
    </message>
    <message>
        <source>校准人</source>
        <translation>Calibrated by</translation>
    </message>
    <message>
        <source>(本人批准)</source>
        <translation>(self-approved)</translation>
    </message>
    <message>
        <source>电子签名</source>
        <translation>Electronic signature</translation>
    </message>
    <message>
        <source>批准人</source>
        <translation>Approved by</translation>
    </message>
    <message>
        <source>审核人</source>
        <translation>Reviewed by</translation>
    </message>
    <message>
        <source>签字 ______________   日期 ____________</source>
        <translation>Signature ______________   Date ____________</translation>
    </message>
    <message>
        <source>本次校准所用计量标准经有资质的校准机构校准，其结果可溯源至国家计量基准或国际单位制 (SI)；各标准的证书编号与有效期见下表。</source>
        <translation>The reference standards used in this calibration were calibrated by qualified calibration bodies, and their results are traceable to national measurement standards or to the International System of Units (SI); the certificate number and due date of each standard are given in the table below.</translation>
    </message>
    <message>
        <source>证书编号前缀“%1”不可用：只能由字母、数字和 - _ . / 组成，以字母或数字开头，最多 24 个字符。</source>
        <translation>Certificate number prefix &quot;%1&quot; is not usable: it may consist only of letters, digits and - _ . /, must start with a letter or digit, and may be at most 24 characters long.</translation>
    </message>
    <message>
        <source>记录没有编号，不能签发证书。</source>
        <translation>The record has no number; a certificate cannot be issued.</translation>
    </message>
    <message>
        <source>校准证书</source>
        <translation>Calibration certificate</translation>
    </message>
    <message>
        <source>证书编号 %1</source>
        <translation>Certificate number %1</translation>
    </message>
    <message>
        <source>第 %1 页 共 %2 页</source>
        <translation>Page %1 of %2</translation>
    </message>
    <message>
        <source>— 证书结束 —</source>
        <translation>— End of certificate —</translation>
    </message>
    <message>
        <source>模拟器数据，非实测</source>
        <translation>Simulator data, not actual measurements</translation>
    </message>
    <message>
        <source>签发日期</source>
        <translation>Date of issue</translation>
    </message>
    <message>
        <source>签发单位</source>
        <translation>Issued by</translation>
    </message>
    <message>
        <source>客户</source>
        <translation>Customer</translation>
    </message>
    <message>
        <source>记录编号</source>
        <translation>Record number</translation>
    </message>
    <message>
        <source>被校物品</source>
        <translation>Item calibrated</translation>
    </message>
    <message>
        <source>板号</source>
        <translation>Board number</translation>
    </message>
    <message>
        <source>产品类型</source>
        <translation>Product type</translation>
    </message>
    <message>
        <source>校准工具</source>
        <translation>Calibration tool</translation>
    </message>
    <message>
        <source>校准</source>
        <translation>Calibration</translation>
    </message>
    <message>
        <source>校准程序</source>
        <translation>Calibration procedure</translation>
    </message>
    <message>
        <source>校准日期</source>
        <translation>Calibration date</translation>
    </message>
    <message>
        <source>开始时间</source>
        <translation>Start time</translation>
    </message>
    <message>
        <source>中断 %1</source>
        <translation>Interrupted %1</translation>
    </message>
    <message>
        <source>中断</source>
        <translation>Interrupted</translation>
    </message>
    <message>
        <source>结束时间</source>
        <translation>End time</translation>
    </message>
    <message>
        <source>程序版本</source>
        <translation>Program version</translation>
    </message>
    <message>
        <source>计算机</source>
        <translation>Computer</translation>
    </message>
    <message>
        <source>校准前 (as found)</source>
        <translation>Before calibration (as found)</translation>
    </message>
    <message>
        <source>校准后 (as left)</source>
        <translation>After calibration (as left)</translation>
    </message>
    <message>
        <source>误差图</source>
        <translation>Error chart</translation>
    </message>
    <message>
        <source>校准后结论</source>
        <translation>As-left result</translation>
    </message>
    <message>
        <source>校准前结论</source>
        <translation>As-found result</translation>
    </message>
    <message>
        <source>本记录已中断：运行没有正常结束（被中止或程序崩溃），记录到中断为止，之后对板卡做过什么不得而知。</source>
        <translation>This record was interrupted: the run did not end normally (it was aborted or the program crashed). The record goes up to the interruption; what was done to the board afterwards is unknown.</translation>
    </message>
    <message>
        <source>本记录更正记录 %1。</source>
        <translation>This record corrects record %1.</translation>
    </message>
    <message>
        <source>本记录已被 %1 于 %2 更正：更正记录 %3。</source>
        <translation>This record was corrected by %1 on %2: correcting record %3.</translation>
    </message>
    <message>
        <source>本证书结果仅对所校准的物品有效。</source>
        <translation>The results in this certificate apply only to the item calibrated.</translation>
    </message>
    <message>
        <source>VM-8KP 校准软件</source>
        <translation>VM-8KP calibration software</translation>
    </message>
    <message>
        <source>本证书由 %1 于 %2 生成。</source>
        <translation>This certificate was generated by %1 on %2.</translation>
    </message>
    <message>
        <source>无板号</source>
        <translation>No board number</translation>
    </message>
    <message>
        <source>证书未能写入 %1: %2</source>
        <translation>Certificate could not be written to %1: %2</translation>
    </message>
    <message>
        <source>PDF 无法生成</source>
        <translation>PDF cannot be generated</translation>
    </message>
    <message>
        <source>证书编号未能取得（%1）。</source>
        <translation>Certificate number could not be obtained (%1).</translation>
    </message>
    <message>
        <source>参考标准 %1 的登记内容无法读取。</source>
        <translation>The register entry of reference standard %1 cannot be read.</translation>
    </message>
    <message>
        <source>参考标准的编号不能为空。</source>
        <translation>The ID of a reference standard must not be empty.</translation>
    </message>
    <message>
        <source>参考标准的编号最多 %1 个字符。</source>
        <translation>The ID of a reference standard may have at most %1 characters.</translation>
    </message>
    <message>
        <source>参考标准 %1 需要型号。</source>
        <translation>Reference standard %1 requires a model.</translation>
    </message>
    <message>
        <source>量程</source>
        <translation>Range</translation>
    </message>
    <message>
        <source>单位</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>溯源</source>
        <translation>Traceability</translation>
    </message>
    <message>
        <source>参考标准的%1中不能有控制字符。</source>
        <translation>The %1 of a reference standard must not contain control characters.</translation>
    </message>
    <message>
        <source>参考标准的%1最多 %2 个字符。</source>
        <translation>The %1 of a reference standard may have at most %2 characters.</translation>
    </message>
    <message>
        <source>参考标准 %1 需要准确度的单位。</source>
        <translation>Reference standard %1 requires a unit for the accuracy.</translation>
    </message>
    <message>
        <source>参考标准 %1 需要校准有效期。</source>
        <translation>Reference standard %1 requires a calibration due date.</translation>
    </message>
    <message>
        <source>参考标准 %1 的校准日期（%2）晚于有效期（%3）。</source>
        <translation>The calibration date (%2) of reference standard %1 is later than its due date (%3).</translation>
    </message>
    <message>
        <source>参考标准 %1 的准确度无效。</source>
        <translation>The accuracy of reference standard %1 is invalid.</translation>
    </message>
    <message>
        <source>参考标准 %1 已登记，但配置变更记录未能保存：%2</source>
        <translation>Reference standard %1 has been registered, but the configuration change record could not be saved: %2</translation>
    </message>
    <message>
        <source>停用参考标准需要说明原因。</source>
        <translation>Retiring a reference standard requires a reason.</translation>
    </message>
    <message>
        <source>停用原因中不能有控制字符，最多 %1 个字符。</source>
        <translation>The retirement reason must not contain control characters and may have at most %1 characters.</translation>
    </message>
    <message>
        <source>参考标准 %1 未登记。</source>
        <translation>Reference standard %1 is not registered.</translation>
    </message>
    <message>
        <source>参考标准 %1 已停用。</source>
        <translation>Reference standard %1 is retired.</translation>
    </message>
    <message>
        <source>参考标准 %1 已停用，但配置变更记录未能保存：%2</source>
        <translation>Reference standard %1 has been retired, but the configuration change record could not be saved: %2</translation>
    </message>
    <message>
        <source>越过校准有效期使用参考标准需要说明原因。</source>
        <translation>Using a reference standard past its calibration due date requires a reason.</translation>
    </message>
    <message>
        <source>参考标准 %1 指定了两次。</source>
        <translation>Reference standard %1 was specified twice.</translation>
    </message>
    <message>
        <source>参考标准 %1 已停用（%2），不能用于校验。</source>
        <translation>Reference standard %1 is retired (%2) and cannot be used for verification.</translation>
    </message>
    <message>
        <source>参考标准 %1 已过校准有效期（%2），不能用于校验。</source>
        <translation>Reference standard %1 is past its calibration due date (%2) and cannot be used for verification.</translation>
    </message>
    <message>
        <source>设置 %1 无效：%2</source>
        <translation>Setting %1 is invalid: %2</translation>
    </message>
    <message>
        <source>温度须为 -40 ~ 100 °C 的数值：%1</source>
        <translation>Temperature must be a number from -40 to 100 °C: %1</translation>
    </message>
    <message>
        <source>湿度须为 0 ~ 100 %RH 的数值：%1</source>
        <translation>Humidity must be a number from 0 to 100 %RH: %1</translation>
    </message>
    <message>
        <source>板号 %1</source>
        <translation>Board no. %1</translation>
    </message>
    <message>
        <source>工位 %1</source>
        <translation>Station %1</translation>
    </message>
    <message>
        <source>记录 %1</source>
        <translation>Record %1</translation>
    </message>
    <message>
        <source>标签未能写入 %1: %2</source>
        <translation>Label could not be written to %1: %2</translation>
    </message>
    <message>
        <source>标签需要文件名</source>
        <translation>Label needs a file name</translation>
    </message>
    <message>
        <source>格式 &quot;%1&quot; 未知（pdf 或 png）</source>
        <translation>Format &quot;%1&quot; unknown (pdf or png)</translation>
    </message>
    <message>
        <source>标签需要 Qt Gui</source>
        <translation>Label needs Qt Gui</translation>
    </message>
    <message>
        <source>记录没有板号</source>
        <translation>Record has no board number</translation>
    </message>
    <message>
        <source>二维码无法生成</source>
        <translation>QR code could not be generated</translation>
    </message>
    <message>
        <source>标签 %1</source>
        <translation>Label %1</translation>
    </message>
    <message>
        <source>PNG 无法生成</source>
        <translation>PNG could not be generated</translation>
    </message>
    <message>
        <source>(工作台)</source>
        <translation>(bench)</translation>
    </message>
</context>
<context>
    <name>tool_link</name>
    <message>
        <source>通信超时！</source>
        <translation>Communication timeout!</translation>
    </message>
    <message>
        <source>接受数据不符合规范。</source>
        <translation>Received data is malformed.</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>timeout</translation>
    </message>
    <message>
        <source>校验值错误</source>
        <translation>checksum wrong</translation>
    </message>
    <message>
        <source>格式错误</source>
        <translation>malformed</translation>
    </message>
    <message>
        <source>串口断开</source>
        <translation>port disconnected</translation>
    </message>
    <message>
        <source>低延迟</source>
        <translation>Low latency</translation>
    </message>
</context>
<context>
    <name>ui</name>
    <message>
        <source>工程师</source>
        <translation>Engineer</translation>
    </message>
    <message>
        <source>输入访问码，打开板卡内存页</source>
        <translation>Enter the access code to open the board memory page</translation>
    </message>
    <message>
        <source>访问码:</source>
        <translation>Access code:</translation>
    </message>
    <message>
        <source>访问码不正确。</source>
        <translation>Wrong access code.</translation>
    </message>
    <message>
        <source>调试器无应答</source>
        <translation>the tool does not answer</translation>
    </message>
    <message>
        <source>校验值错误</source>
        <translation>checksum wrong</translation>
    </message>
    <message>
        <source>应答格式错误</source>
        <translation>malformed reply</translation>
    </message>
    <message>
        <source>板卡未连接</source>
        <translation>Board absent</translation>
    </message>
    <message>
        <source>应答缓慢</source>
        <translation>Slow reply</translation>
    </message>
    <message>
        <source>线路杂散字节</source>
        <translation>Stray bytes on the line</translation>
    </message>
    <message>
        <source>应答分段到达</source>
        <translation>Reply in pieces</translation>
    </message>
    <message>
        <source>串口被拔出</source>
        <translation>Port unplugged</translation>
    </message>
    <message>
        <source>板卡存储丢失一个字节</source>
        <translation>Flash drops a byte</translation>
    </message>
    <message>
        <source>输入电压 (mV)</source>
        <translation>Input voltage (mV)</translation>
    </message>
    <message>
        <source>Pt100 温度 (℃)</source>
        <translation>Pt100 temperature (℃)</translation>
    </message>
    <message>
        <source>Pt100 电阻 (Ω)</source>
        <translation>Pt100 resistance (Ω)</translation>
    </message>
    <message>
        <source>模拟器</source>
        <translation>Simulator</translation>
    </message>
    <message>
        <source>板卡输入信号</source>
        <translation>Board input signal</translation>
    </message>
    <message>
        <source>设置输入</source>
        <translation>Set input</translation>
    </message>
    <message>
        <source>类型:</source>
        <translation>Kind:</translation>
    </message>
    <message>
        <source>数值:</source>
        <translation>Value:</translation>
    </message>
    <message>
        <source>故障开关</source>
        <translation>Faults</translation>
    </message>
    <message>
        <source>清除全部故障</source>
        <translation>Clear all faults</translation>
    </message>
    <message>
        <source>当前输入: %1 mV</source>
        <translation>Input now: %1 mV</translation>
    </message>
    <message>
        <source>消息框</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>历史</source>
        <translation>History</translation>
    </message>
    <message>
        <source>最近的状态信息和消息</source>
        <translation>Recent status texts and messages</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>状态记录</source>
        <translation>Status history</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>次数</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>命令: %1</source>
        <translation>Command: %1</translation>
    </message>
    <message>
        <source>密钥: %1</source>
        <translation>Key: %1</translation>
    </message>
    <message>
        <source>发送: %1</source>
        <translation>Sent: %1</translation>
    </message>
    <message>
        <source>发送前丢弃: %1</source>
        <translation>Dropped before sending: %1</translation>
    </message>
    <message>
        <source>接收: %1</source>
        <translation>Received: %1</translation>
    </message>
    <message>
        <source>解码: %1</source>
        <translation>Decoded: %1</translation>
    </message>
    <message>
        <source>结果: %1</source>
        <translation>Result: %1</translation>
    </message>
    <message>
        <source>（字节过多，只保留了前 %1 个）</source>
        <translation>(too many bytes; only the first %1 kept)</translation>
    </message>
    <message>
        <source>命令</source>
        <translation>Command</translation>
    </message>
    <message>
        <source>应答</source>
        <translation>Reply</translation>
    </message>
    <message>
        <source>发送 (hex)</source>
        <translation>Sent (hex)</translation>
    </message>
    <message>
        <source>接收 (hex)</source>
        <translation>Received (hex)</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>用时 (ms)</source>
        <translation>Took (ms)</translation>
    </message>
    <message>
        <source>通信记录</source>
        <translation>Trace</translation>
    </message>
    <message>
        <source>筛选:</source>
        <translation>Filter:</translation>
    </message>
    <message>
        <source>命令、应答、字节或结果中的文字</source>
        <translation>Text in command, reply, bytes or result</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>保存CSV…</source>
        <translation>Save CSV…</translation>
    </message>
    <message>
        <source>共 %1 条</source>
        <translation>%1 entries</translation>
    </message>
    <message>
        <source>（已暂停，新增 %1 条）</source>
        <translation> (paused, %1 new)</translation>
    </message>
    <message>
        <source>保存通信记录</source>
        <translation>Save trace</translation>
    </message>
    <message>
        <source>无法保存 %1：%2</source>
        <translation>Cannot save %1: %2</translation>
    </message>
    <message>
        <source>单击放大趋势图。滚轮缩放时间轴，拖动选择时间段，双击复原。</source>
        <translation>Click to enlarge the trend. Wheel zooms the time axis, drag selects a span, double-click resets.</translation>
    </message>
    <message>
        <source>趋势：校准值与回路电流（最近 2 分钟）</source>
        <translation>Trend: cal value and loop current (last 2 minutes)</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>关闭大趋势图，回到第1至6步</source>
        <translation>Close the large trend, back to steps 1 to 6</translation>
    </message>
    <message>
        <source>最近 %1 个读数（约 %2 秒）的校准值，波动（最大与最小之差）不超过校准量程的 %3% 时为“稳定”。稳定时采集存入这些读数的平均值；不稳定时采集先询问：等待稳定，或存入最新读数。</source>
        <translation>&quot;Stable&quot; when the spread (largest minus smallest) of the cal values of the last %1 readings (about %2 s) is at most %3% of the calibration span. A collect then stores their mean; while unstable it asks first: wait for stability, or store the latest reading.</translation>
    </message>
    <message>
        <source>电流误差</source>
        <translation>current error</translation>
    </message>
    <message>
        <source>示值误差</source>
        <translation>value error</translation>
    </message>
    <message>
        <source>允差</source>
        <translation>Tolerance</translation>
    </message>
    <message>
        <source>验证没有可画的误差</source>
        <translation>The verification has no errors to plot</translation>
    </message>
    <message>
        <source>没有验证数据</source>
        <translation>No verification data</translation>
    </message>
    <message>
        <source>测试点 (% 量程)</source>
        <translation>Test point (% of span)</translation>
    </message>
    <message>
        <source>误差 (% 量程)</source>
        <translation>Error (% of span)</translation>
    </message>
    <message>
        <source>校准记录</source>
        <translation>Records</translation>
    </message>
    <message>
        <source>查看、导出校准记录和证书</source>
        <translation>View and export calibration records and certificates</translation>
    </message>
    <message>
        <source>更正记录 %1</source>
        <translation>Corrects record %1</translation>
    </message>
    <message>
        <source>记录 %1</source>
        <translation>Record %1</translation>
    </message>
    <message>
        <source>更正 %1</source>
        <translation>Corrects %1</translation>
    </message>
    <message>
        <source>开始时间</source>
        <translation>Started</translation>
    </message>
    <message>
        <source>板号</source>
        <translation>Board</translation>
    </message>
    <message>
        <source>产品型号</source>
        <translation>Product</translation>
    </message>
    <message>
        <source>操作员</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>校准前</source>
        <translation>As found</translation>
    </message>
    <message>
        <source>结论</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>结束时间</source>
        <translation>Ended</translation>
    </message>
    <message>
        <source>更正</source>
        <translation>Correction</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>从</source>
        <translation>From</translation>
    </message>
    <message>
        <source>到</source>
        <translation>To</translation>
    </message>
    <message>
        <source>查询</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>清除条件</source>
        <translation>Clear filter</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>板号:</source>
        <translation>Board:</translation>
    </message>
    <message>
        <source>操作员:</source>
        <translation>Operator:</translation>
    </message>
    <message>
        <source>结论:</source>
        <translation>Result:</translation>
    </message>
    <message>
        <source>选择一条记录查看详情。</source>
        <translation>Choose a record to see its details.</translation>
    </message>
    <message>
        <source>导出CSV…</source>
        <translation>Export CSV…</translation>
    </message>
    <message>
        <source>导出证书PDF…</source>
        <translation>Export certificate PDF…</translation>
    </message>
    <message>
        <source>这一行的记录读不出: %1</source>
        <translation>The record of this row cannot be read: %1</translation>
    </message>
    <message>
        <source>记录 %1 不存在。</source>
        <translation>Record %1 does not exist.</translation>
    </message>
    <message>
        <source>记录 %1 读不出: %2</source>
        <translation>Record %1 cannot be read: %2</translation>
    </message>
    <message>
        <source>没有选中的记录。</source>
        <translation>No record selected.</translation>
    </message>
    <message>
        <source>选中的记录没能全部读出: %1</source>
        <translation>Not all selected records could be read: %1</translation>
    </message>
    <message>
        <source>%1 无法写入: %2</source>
        <translation>%1 cannot be written: %2</translation>
    </message>
    <message>
        <source>正在导出 %1 条记录…</source>
        <translation>Exporting %1 records…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>导出已取消。</source>
        <translation>Export cancelled.</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>%1 条记录已导出到 %2</source>
        <translation>%1 records exported to %2</translation>
    </message>
    <message>
        <source>导出证书</source>
        <translation>Export certificate</translation>
    </message>
    <message>
        <source>证书已保存到 %1</source>
        <translation>Certificate saved to %1</translation>
    </message>
    <message>
        <source>共 %1 条记录</source>
        <translation>%1 records</translation>
    </message>
    <message>
        <source>记录已有变化，点“刷新”查看最新的列表。</source>
        <translation>The records have changed; click &quot;Refresh&quot; for the latest list.</translation>
    </message>
    <message>
        <source>合格</source>
        <translation>Pass</translation>
    </message>
    <message>
        <source>不合格</source>
        <translation>Fail</translation>
    </message>
    <message>
        <source>未验证</source>
        <translation>Not verified</translation>
    </message>
    <message>
        <source>读数: %1</source>
        <translation>Readings: %1</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>验证结果</source>
        <translation>Verification</translation>
    </message>
    <message>
        <source>误差图</source>
        <translation>Error plot</translation>
    </message>
    <message>
        <source>事件</source>
        <translation>Events</translation>
    </message>
    <message>
        <source>待保存/发送的记录：%1</source>
        <translation>Records to save/send: %1</translation>
    </message>
    <message>
        <source>校准记录：%1</source>
        <translation>Calibration records: %1</translation>
    </message>
    <message>
        <source>未输入操作员姓名，操作未开始，板卡未改变。</source>
        <translation>No operator name: the operation did not start, the board is unchanged.</translation>
    </message>
    <message>
        <source>请输入操作员姓名：</source>
        <translation>Operator name:</translation>
    </message>
    <message>
        <source>全部写入保存已取消，板卡未改变。</source>
        <translation>Write all cancelled; the board is unchanged.</translation>
    </message>
    <message>
        <source>恢复校准前参数已取消，板卡未改变。</source>
        <translation>Restore as found cancelled; the board is unchanged.</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>本板</source>
        <translation>own</translation>
    </message>
    <message>
        <source>另一块板卡：ID %1 → %2。尚未读取这块板卡的参数（板卡上的值未知），全部写入保存将用下列%3项值覆盖它的全部参数：</source>
        <translation>Another board: ID %1 → %2. This board has not been read (its values are unknown); Write All will overwrite all its parameters with these %3 values:</translation>
    </message>
    <message>
        <source>尚未读取板卡参数（板卡上的值未知），全部写入保存将用下列%1项值覆盖板卡上的全部参数：</source>
        <translation>The board has not been read (its values are unknown); Write All will overwrite all its parameters with these %1 values:</translation>
    </message>
    <message>
        <source>与上次读取的板卡参数相比，全部写入保存不会改变任何参数。仍然可以写入。</source>
        <translation>Compared with the last read, write all changes no parameter on the board. You can still write.</translation>
    </message>
    <message>
        <source>全部写入保存将改变板卡上的以下%1项参数：</source>
        <translation>Write all will change these %1 parameters on the board:</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>板卡上的值</source>
        <translation>On the board</translation>
    </message>
    <message>
        <source>新值</source>
        <translation>New value</translation>
    </message>
    <message>
        <source>本板专有</source>
        <translation>Board&apos;s own</translation>
    </message>
    <message>
        <source>标为“本板”的是每块板卡自己的值（ID、DAC码、采集值），不是配置参数。</source>
        <translation>Values marked &quot;own&quot; belong to each board (ID, DAC codes, collected values); they are not configuration.</translation>
    </message>
    <message>
        <source>不再提示</source>
        <translation>Do not ask again</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>程序目录不可写，换肤选择保存在用户配置目录。</source>
        <translation>The program directory is read-only; the skin choice is kept in the user configuration directory.</translation>
    </message>
    <message>
        <source>换肤选择无法保存：程序目录和用户配置目录都不可写。</source>
        <translation>The skin choice cannot be saved: neither the program nor the user configuration directory is writable.</translation>
    </message>
    <message>
        <source>是</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>no</translation>
    </message>
    <message>
        <source>(%1 字符)</source>
        <translation>(%1 characters)</translation>
    </message>
    <message>
        <source>[%1 项]</source>
        <translation>[%1 items]</translation>
    </message>
    <message>
        <source>{%1 项}</source>
        <translation>{%1 items}</translation>
    </message>
    <message>
        <source>未完成</source>
        <translation>not completed</translation>
    </message>
    <message>
        <source>校准后</source>
        <translation>As left</translation>
    </message>
    <message>
        <source>核查</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>校准前参数</source>
        <translation>As-found parameters</translation>
    </message>
    <message>
        <source>校准后参数</source>
        <translation>As-left parameters</translation>
    </message>
    <message>
        <source>DAC校准</source>
        <translation>DAC calibration</translation>
    </message>
    <message>
        <source>采集</source>
        <translation>Collect</translation>
    </message>
    <message>
        <source>归一化</source>
        <translation>Normalisation</translation>
    </message>
    <message>
        <source>应用参数</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>全部写入</source>
        <translation>Write all</translation>
    </message>
    <message>
        <source>验证</source>
        <translation>Verification</translation>
    </message>
    <message>
        <source>结束</source>
        <translation>End</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>全部读取</source>
        <translation>Read all</translation>
    </message>
    <message>
        <source>继续记录</source>
        <translation>Continued</translation>
    </message>
    <message>
        <source>测试点 %</source>
        <translation>Point %</translation>
    </message>
    <message>
        <source>标称值</source>
        <translation>Nominal</translation>
    </message>
    <message>
        <source>参考值</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>期望值</source>
        <translation>Expected</translation>
    </message>
    <message>
        <source>测量值</source>
        <translation>Measured</translation>
    </message>
    <message>
        <source>示值误差 %</source>
        <translation>Value error %</translation>
    </message>
    <message>
        <source>期望电流 mA</source>
        <translation>Expected mA</translation>
    </message>
    <message>
        <source>测量电流 mA</source>
        <translation>Measured mA</translation>
    </message>
    <message>
        <source>电流误差 %</source>
        <translation>Current error %</translation>
    </message>
    <message>
        <source> 标称</source>
        <translation> nominal</translation>
    </message>
    <message>
        <source>%1: 无验证</source>
        <translation>%1: no verification</translation>
    </message>
    <message>
        <source>允差 示值 %1, 电流 %2</source>
        <translation>Tolerance value %1, current %2</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>量程 %1 … %2%3</source>
        <translation>Range %1 … %2%3</translation>
    </message>
    <message>
        <source>输出 %1 … %2 mA</source>
        <translation>Output %1 … %2 mA</translation>
    </message>
    <message>
        <source>温度 %1 °C</source>
        <translation>Temperature %1 °C</translation>
    </message>
    <message>
        <source>校准工具</source>
        <translation>Tool</translation>
    </message>
    <message>
        <source>程序版本</source>
        <translation>Program</translation>
    </message>
    <message>
        <source>计算机</source>
        <translation>Computer</translation>
    </message>
    <message>
        <source>校准前结论</source>
        <translation>As-found result</translation>
    </message>
    <message>
        <source>记录编号</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>更正记录</source>
        <translation>Corrects record</translation>
    </message>
    <message>
        <source>%1 点</source>
        <translation>%1 points</translation>
    </message>
    <message>
        <source>参考值为标称值，未测量</source>
        <translation>References are nominal values, not measured</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Verify</translation>
    </message>
    <message>
        <source>校准范围的百分数，以逗号分隔，例如 0,25,50,75,100</source>
        <translation>Percent of the calibration range, separated by commas, e.g. 0,25,50,75,100</translation>
    </message>
    <message>
        <source>校验点(%):</source>
        <translation>Test points (%):</translation>
    </message>
    <message>
        <source>允差:</source>
        <translation>Tolerance:</translation>
    </message>
    <message>
        <source>参考表的读数</source>
        <translation>Reading of the reference instrument</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>采用标称值</source>
        <translation>Use nominal</translation>
    </message>
    <message>
        <source>以标称值为参考值，记录为“标称值，未测量”</source>
        <translation>Take the nominal value as the reference, recorded as &quot;nominal, not measured&quot;</translation>
    </message>
    <message>
        <source>参考值:</source>
        <translation>Reference:</translation>
    </message>
    <message>
        <source>开始校验</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>关闭</source>
        <comment>closes a window</comment>
        <translation>Close</translation>
    </message>
    <message>
        <source>示值 ±%1 %（校准范围），电流 ±%2 %（16 mA）</source>
        <translation>Value ±%1 % (calibration range), current ±%2 % (16 mA)</translation>
    </message>
    <message>
        <source>校验点(%)</source>
        <translation>Point (%)</translation>
    </message>
    <message>
        <source>示值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>示值误差(%)</source>
        <translation>Value error (%)</translation>
    </message>
    <message>
        <source>期望电流(mA)</source>
        <translation>Expected (mA)</translation>
    </message>
    <message>
        <source>电流(mA)</source>
        <translation>Current (mA)</translation>
    </message>
    <message>
        <source>电流误差(%)</source>
        <translation>Current error (%)</translation>
    </message>
    <message>
        <source>校验点无效：%1。</source>
        <translation>Invalid test points: %1.</translation>
    </message>
    <message>
        <source>参考值由模拟器施加。</source>
        <translation>The simulator applies the references.</translation>
    </message>
    <message>
        <source>第%1/%2点（%3%）：请施加%4 %5%6，输入参考表的读数。</source>
        <translation>Point %1/%2 (%3%): apply %4 %5%6 and enter the reference reading.</translation>
    </message>
    <message>
        <source>温度</source>
        <translation>temperature</translation>
    </message>
    <message>
        <source>压力</source>
        <translation>pressure</translation>
    </message>
    <message>
        <source>请输入参考表的读数，或点击“采用标称值”（记录为未测量）。</source>
        <translation>Enter the reference reading, or click &quot;Use nominal&quot; (recorded as not measured).</translation>
    </message>
    <message>
        <source>参考值“%1”不是有效的数值，请重新输入。</source>
        <translation>Reference &quot;%1&quot; is not a valid number; enter it again.</translation>
    </message>
    <message>
        <source>(标称)</source>
        <translation>(nominal)</translation>
    </message>
    <message>
        <source>%1结论：%2</source>
        <translation>%1 result: %2</translation>
    </message>
    <message>
        <source>校验已取消，未完成。</source>
        <translation>Verification cancelled, not completed.</translation>
    </message>
    <message>
        <source>校验未完成：%1</source>
        <translation>Verification not completed: %1</translation>
    </message>
    <message>
        <source>
参考值为标称值，未测量。</source>
        <translation>
References are nominal values, not measured.</translation>
    </message>
    <message>
        <source>
%1%：%2</source>
        <translation>
%1%: %2</translation>
    </message>
    <message>
        <source>建议现在进行%1。</source>
        <translation>%1 advised now.</translation>
    </message>
    <message>
        <source>校验板卡的示值与输出电流</source>
        <translation>Verify the board&apos;s reading and output current</translation>
    </message>
    <message>
        <source>调试器电流/电压表校准</source>
        <translation>Tool ammeter/voltmeter</translation>
    </message>
    <message>
        <source>变送器校准(用户操作)</source>
        <translation>Transmitter calibration</translation>
    </message>
    <message>
        <source>与调试器的每次收发：命令、应答、字节和结果</source>
        <translation>Every exchange with the tool: command, reply, bytes and result</translation>
    </message>
    <message>
        <source>请先连接调试器。</source>
        <translation>Connect the tool first.</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>用户名:</source>
        <translation>User name:</translation>
    </message>
    <message>
        <source>密码:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>记录校验失败，可能已被篡改：
%1</source>
        <translation>The record does not verify and may have been altered:
%1</translation>
    </message>
    <message>
        <source>已被 %1 于 %2 更正（记录 %3）</source>
        <translation>Corrected by %1 on %2 (record %3)</translation>
    </message>
    <message>
        <source>记录没有正常结束：程序被中止或崩溃，之后的操作未记录。</source>
        <translation>The record did not end normally: the program was stopped or crashed, and what came after was not recorded.</translation>
    </message>
    <message>
        <source>已被 %1 更正</source>
        <translation>Corrected by %1</translation>
    </message>
    <message>
        <source>校验失败</source>
        <translation>Check failed</translation>
    </message>
    <message>
        <source>配置变更</source>
        <translation>Configuration changes</translation>
    </message>
    <message>
        <source>只列出本机配置的变更记录：谁、何时、哪项设置、原值与新值</source>
        <translation>Lists only this bench&apos;s configuration changes: who, when, which setting, old and new value</translation>
    </message>
    <message>
        <source>审核/批准…</source>
        <translation>Review/approve…</translation>
    </message>
    <message>
        <source>审核/批准记录</source>
        <translation>Review or approve the record</translation>
    </message>
    <message>
        <source>未签名: %1</source>
        <translation>Not signed: %1</translation>
    </message>
    <message>
        <source>记录 %1 已签名。</source>
        <translation>Record %1 signed.</translation>
    </message>
    <message>
        <source>已审核 (reviewed)</source>
        <translation>Reviewed</translation>
    </message>
    <message>
        <source>已批准 (approved)</source>
        <translation>Approved</translation>
    </message>
    <message>
        <source>签名含义:</source>
        <translation>Meaning:</translation>
    </message>
    <message>
        <source>签名</source>
        <translation>Sign</translation>
    </message>
    <message>
        <source>已登录：%1</source>
        <translation>Signed in: %1</translation>
    </message>
    <message>
        <source>未登录，操作未开始，板卡未改变。</source>
        <translation>Not signed in: the operation did not start and the board is unchanged.</translation>
    </message>
    <message>
        <source>中断 %1</source>
        <translation>Interrupted %1</translation>
    </message>
    <message>
        <source>中断</source>
        <translation>Interrupted</translation>
    </message>
    <message>
        <source>未上传</source>
        <translation>Not uploaded</translation>
    </message>
    <message>
        <source>参考标准…</source>
        <translation>Reference standards…</translation>
    </message>
    <message>
        <source>毫伏</source>
        <translation>Millivolts</translation>
    </message>
    <message>
        <source>电阻</source>
        <translation>Resistance</translation>
    </message>
    <message>
        <source>电流</source>
        <translation>Current</translation>
    </message>
    <message>
        <source>添加/重新校准参考标准</source>
        <translation>Add/recalibrate reference standard</translation>
    </message>
    <message>
        <source>编号:</source>
        <translation>ID:</translation>
    </message>
    <message>
        <source>型号:</source>
        <translation>Model:</translation>
    </message>
    <message>
        <source>制造商:</source>
        <translation>Manufacturer:</translation>
    </message>
    <message>
        <source>类别:</source>
        <translation>Category:</translation>
    </message>
    <message>
        <source>量程:</source>
        <translation>Range:</translation>
    </message>
    <message>
        <source>准确度:</source>
        <translation>Accuracy:</translation>
    </message>
    <message>
        <source>±(读数的百分数 + 固定值)，固定值以下面的单位计；证书给出包含因子时加 ;k=2</source>
        <translation>±(percent of reading + fixed value), fixed value in the unit below; add ;k=2 if the certificate gives a coverage factor</translation>
    </message>
    <message>
        <source>单位:</source>
        <translation>Unit:</translation>
    </message>
    <message>
        <source>校准证书编号:</source>
        <translation>Calibration certificate number:</translation>
    </message>
    <message>
        <source>校准日期:</source>
        <translation>Calibration date:</translation>
    </message>
    <message>
        <source>有效期至:</source>
        <translation>Due date:</translation>
    </message>
    <message>
        <source>溯源:</source>
        <translation>Traceability:</translation>
    </message>
    <message>
        <source>准确度无效：%1</source>
        <translation>Invalid accuracy: %1</translation>
    </message>
    <message>
        <source>请填写准确度固定值的单位（例如 kPa）。</source>
        <translation>Please enter the unit of the accuracy&apos;s fixed value (e.g. kPa).</translation>
    </message>
    <message>
        <source>参考标准</source>
        <translation>Reference standards</translation>
    </message>
    <message>
        <source>显示已停用</source>
        <translation>Show retired</translation>
    </message>
    <message>
        <source>添加/重新校准…</source>
        <translation>Add/recalibrate…</translation>
    </message>
    <message>
        <source>登记参考标准或其重新校准（需要管理员）</source>
        <translation>Register a reference standard or its recalibration (administrator required)</translation>
    </message>
    <message>
        <source>停用…</source>
        <translation>Retire…</translation>
    </message>
    <message>
        <source>停用选中的参考标准（需要管理员）</source>
        <translation>Retire the selected reference standard (administrator required)</translation>
    </message>
    <message>
        <source>编号</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>型号</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>制造商</source>
        <translation>Manufacturer</translation>
    </message>
    <message>
        <source>类别</source>
        <translation>Category</translation>
    </message>
    <message>
        <source>量程</source>
        <translation>Range</translation>
    </message>
    <message>
        <source>准确度</source>
        <translation>Accuracy</translation>
    </message>
    <message>
        <source>校准证书</source>
        <translation>Calibration certificate</translation>
    </message>
    <message>
        <source>校准日期</source>
        <translation>Calibration date</translation>
    </message>
    <message>
        <source>有效期至</source>
        <translation>Due date</translation>
    </message>
    <message>
        <source>溯源</source>
        <translation>Traceability</translation>
    </message>
    <message>
        <source>参考标准登记无法读取：%1</source>
        <translation>Reference standard register cannot be read: %1</translation>
    </message>
    <message>
        <source>在用</source>
        <translation>In use</translation>
    </message>
    <message>
        <source>已停用</source>
        <translation>Retired</translation>
    </message>
    <message>
        <source>已停用：%1</source>
        <translation>Retired: %1</translation>
    </message>
    <message>
        <source>已过期</source>
        <translation>Overdue</translation>
    </message>
    <message>
        <source>%1 天后到期</source>
        <translation>Due in %1 days</translation>
    </message>
    <message>
        <source>调试器内置</source>
        <translation>Built into the debugger</translation>
    </message>
    <message>
        <source>调试器电流表（设置 %1）</source>
        <translation>Debugger ammeter (setting %1)</translation>
    </message>
    <message>
        <source>没有校准记录库，无法记录此更改，参考标准登记未改变。</source>
        <translation>Without a calibration record database this change cannot be recorded, so the reference standard register was not changed.</translation>
    </message>
    <message>
        <source>只有管理员可以更改参考标准登记，未改变。</source>
        <translation>Only an administrator can change the reference standard register, so nothing was changed.</translation>
    </message>
    <message>
        <source>参考标准 %1 未登记：%2</source>
        <translation>Reference standard %1 not registered: %2</translation>
    </message>
    <message>
        <source>参考标准 %1 已登记。</source>
        <translation>Reference standard %1 has been registered.</translation>
    </message>
    <message>
        <source>参考标准 %1 的重新校准已登记。</source>
        <translation>The recalibration of reference standard %1 has been registered.</translation>
    </message>
    <message>
        <source>参考标准 %1 的登记已更新。</source>
        <translation>The register entry of reference standard %1 has been updated.</translation>
    </message>
    <message>
        <source>参考标准 %1 已如此登记，未改变。</source>
        <translation>Reference standard %1 is already registered this way, nothing changed.</translation>
    </message>
    <message>
        <source>停用参考标准</source>
        <translation>Retire reference standard</translation>
    </message>
    <message>
        <source>停用参考标准 %1 的原因：</source>
        <translation>Reason for retiring reference standard %1:</translation>
    </message>
    <message>
        <source>停用</source>
        <translation>Retire</translation>
    </message>
    <message>
        <source>参考标准 %1 未停用：%2</source>
        <translation>Reference standard %1 not retired: %2</translation>
    </message>
    <message>
        <source>参考标准 %1 已停用。</source>
        <translation>Reference standard %1 has been retired.</translation>
    </message>
    <message>
        <source>没有校准记录库，无法记录此更改，未更改。</source>
        <translation>Without a calibration record database this change cannot be recorded, so nothing was changed.</translation>
    </message>
    <message>
        <source>未输入操作员姓名，未更改。</source>
        <translation>No operator name entered, nothing changed.</translation>
    </message>
    <message>
        <source>此操作需要管理员登录。</source>
        <translation>This operation requires an administrator login.</translation>
    </message>
    <message>
        <source>未经管理员确认，未更改。</source>
        <translation>Not confirmed by an administrator, nothing changed.</translation>
    </message>
    <message>
        <source>条件合格</source>
        <translation>Conditional pass</translation>
    </message>
    <message>
        <source>条件不合格</source>
        <translation>Conditional fail</translation>
    </message>
    <message>
        <source>±%1 %</source>
        <translation>±%1 %</translation>
    </message>
    <message>
        <source>±%1 %（读数）</source>
        <translation>±%1 % (of reading)</translation>
    </message>
    <message>
        <source>±%1</source>
        <translation>±%1</translation>
    </message>
    <message>
        <source>-%1/+%2</source>
        <translation>-%1/+%2</translation>
    </message>
    <message>
        <source>示值 %1，电流 %2（mA 或 16 mA 的百分数）</source>
        <translation>Reading %1, current %2 (mA or percent of 16 mA)</translation>
    </message>
    <message>
        <source>；判定规则：保护带（计入扩展不确定度）</source>
        <translation>; decision rule: guard band (taking expanded uncertainty into account)</translation>
    </message>
    <message>
        <source>；判定规则：非二元（条件合格、条件不合格）</source>
        <translation>; decision rule: non-binary (conditional pass, conditional fail)</translation>
    </message>
    <message>
        <source>；上行后下行</source>
        <translation>; upward then downward</translation>
    </message>
    <message>
        <source>勾选本次校验使用的参考标准（来自参考标准登记）</source>
        <translation>Tick the reference standards used for this verification (from the reference standard register)</translation>
    </message>
    <message>
        <source>越期使用…</source>
        <translation>Use past due date…</translation>
    </message>
    <message>
        <source>管理员允许本次校验使用已过校准有效期的参考标准（需说明原因）</source>
        <translation>Administrator allows this verification to use reference standards past their calibration due date (reason required)</translation>
    </message>
    <message>
        <source>参考标准:</source>
        <translation>Reference standards:</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>确认当前的温度和湿度（每班一次）</source>
        <translation>Confirm the current temperature and humidity (once per shift)</translation>
    </message>
    <message>
        <source>温度(°C):</source>
        <translation>Temperature (°C):</translation>
    </message>
    <message>
        <source>湿度(%RH):</source>
        <translation>Humidity (%RH):</translation>
    </message>
    <message>
        <source>环境:</source>
        <translation>Environment:</translation>
    </message>
    <message>
        <source>越过校准有效期的记录未能保存，校验未开始：%1</source>
        <translation>The record of use past the calibration due date could not be saved, verification not started: %1</translation>
    </message>
    <message>
        <source>有效期至 %1</source>
        <translation>Due %1</translation>
    </message>
    <message>
        <source>未登记</source>
        <translation>Not registered</translation>
    </message>
    <message>
        <source>电流由所选的参考标准测量。</source>
        <translation>Current is measured by the selected reference standard.</translation>
    </message>
    <message>
        <source>电流由调试器电流表测量，准确度 ±(%1) mA。</source>
        <translation>Current is measured by the debugger ammeter, accuracy ±(%1) mA.</translation>
    </message>
    <message>
        <source>校验未开始；管理员可以说明原因后越期使用。</source>
        <translation>Verification not started; an administrator can allow use past the due date after giving a reason.</translation>
    </message>
    <message>
        <source>管理员 %1 允许本次校验越期使用（%2）。</source>
        <translation>Administrator %1 allowed use past the due date for this verification (%2).</translation>
    </message>
    <message>
        <source>未选参考标准：输入参考的不确定度未知。</source>
        <translation>No reference standard selected: the uncertainty of the input reference is unknown.</translation>
    </message>
    <message>
        <source>只有管理员可以越过校准有效期使用参考标准；此工作台还没有用户。</source>
        <translation>Only an administrator can use reference standards past their calibration due date; this workstation has no users yet.</translation>
    </message>
    <message>
        <source>越期使用参考标准</source>
        <translation>Use reference standards past due date</translation>
    </message>
    <message>
        <source>为何在校准有效期之后仍使用这些参考标准：</source>
        <translation>Why these reference standards are still used after their calibration due date:</translation>
    </message>
    <message>
        <source>开始校验时记录为本班的环境条件。</source>
        <translation>Recorded as this shift&apos;s environmental conditions when the verification starts.</translation>
    </message>
    <message>
        <source>今日 %1 已确认。</source>
        <translation>Confirmed today: %1.</translation>
    </message>
    <message>
        <source>今日尚未确认，请输入或确认（不填则证书注明未记录）。</source>
        <translation>Not yet confirmed today, please enter or confirm (if left blank, the certificate will state that they were not recorded).</translation>
    </message>
    <message>
        <source>† 未计入参考标准的不确定度（未指定参考标准，或参考值未测量）。</source>
        <translation>† Uncertainty of the reference standard not included (no reference standard specified, or reference value not measured).</translation>
    </message>
    <message>
        <source>注意：有校验点的 TUR 低于 4:1。</source>
        <translation>Note: some verification points have a TUR below 4:1.</translation>
    </message>
    <message>
        <source>回差 %1%：示值 %2 %，电流 %3 %。</source>
        <translation>Hysteresis %1%: reading %2 %, current %3 %.</translation>
    </message>
    <message>
        <source>端口延迟: %1</source>
        <translation>Port latency: %1</translation>
    </message>
    <message>
        <source>没有校准记录库，无法生成证书或标签。</source>
        <translation>No calibration record database; cannot generate certificate or label.</translation>
    </message>
    <message>
        <source>这块板卡没有校准记录，无法生成证书或标签。</source>
        <translation>This board has no calibration record; cannot generate certificate or label.</translation>
    </message>
    <message>
        <source>找不到记录 %1。</source>
        <translation>Record %1 not found.</translation>
    </message>
    <message>
        <source>无法创建文件夹 %1。</source>
        <translation>Cannot create folder %1.</translation>
    </message>
    <message>
        <source>证书未能写入。</source>
        <translation>Certificate could not be written.</translation>
    </message>
    <message>
        <source>工位 %1 与另一工位在同一端口 %2 上，未采用。</source>
        <translation>Station %1 is on the same port %2 as another station; not used.</translation>
    </message>
    <message>
        <source>程控参考源的设置有误，未采用：%1</source>
        <translation>Programmable reference source settings are invalid, not used: %1</translation>
    </message>
    <message>
        <source>产线（%1 站运行）</source>
        <translation>Production line (%1 stations running)</translation>
    </message>
    <message>
        <source>产线</source>
        <translation>Production line</translation>
    </message>
    <message>
        <source>多工位产线：按生产程序同时校准多块板卡</source>
        <translation>Multi-station production line: calibrate several boards at once by production procedure</translation>
    </message>
    <message>
        <source>选择程序…</source>
        <translation>Select procedure…</translation>
    </message>
    <message>
        <source>示例程序</source>
        <translation>Example procedure</translation>
    </message>
    <message>
        <source>参考源:</source>
        <translation>Reference source:</translation>
    </message>
    <message>
        <source>操作员设定并输入示值</source>
        <translation>Operator sets and enters reading</translation>
    </message>
    <message>
        <source>全部开始</source>
        <translation>Start all</translation>
    </message>
    <message>
        <source>全部停止</source>
        <translation>Stop all</translation>
    </message>
    <message>
        <source>没有配置工位。请在设置中配置工位（名称与端口）。</source>
        <translation>No stations configured. Configure stations (name and port) in the settings.</translation>
    </message>
    <message>
        <source>工位</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>板卡</source>
        <translation>Board</translation>
    </message>
    <message>
        <source>步骤</source>
        <translation>Step</translation>
    </message>
    <message>
        <source>用时(s)</source>
        <translation>Time (s)</translation>
    </message>
    <message>
        <source>工位运行中，不能更换程序。</source>
        <translation>Stations are running; the procedure cannot be changed.</translation>
    </message>
    <message>
        <source>示例程序无效：</source>
        <translation>Example procedure is invalid:</translation>
    </message>
    <message>
        <source>程序文件 %1 无效，未采用：</source>
        <translation>Procedure file %1 is invalid, not used:</translation>
    </message>
    <message>
        <source>选择生产程序</source>
        <translation>Select production procedure</translation>
    </message>
    <message>
        <source>生产程序 (*.json);;所有文件 (*)</source>
        <translation>Production procedures (*.json);;All files (*)</translation>
    </message>
    <message>
        <source>未选择程序</source>
        <translation>No procedure selected</translation>
    </message>
    <message>
        <source>示例程序，%1 步（sha256 %2…）</source>
        <translation>Example procedure, %1 steps (sha256 %2…)</translation>
    </message>
    <message>
        <source>%1，%2 步（sha256 %3…）</source>
        <translation>%1, %2 steps (sha256 %3…)</translation>
    </message>
    <message>
        <source>没有可用的程序，未开始。</source>
        <translation>No procedure available, not started.</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>模拟器（各站模拟输入）</source>
        <translation>Simulator (simulated input per station)</translation>
    </message>
    <message>
        <source>标称值（不测量）</source>
        <translation>Nominal value (not measured)</translation>
    </message>
    <message>
        <source>程控参考源 %1</source>
        <translation>Programmable reference source %1</translation>
    </message>
    <message>
        <source>本次已完成 %1 块，有结论 %2 块，合格 %3 块</source>
        <translation>This run: %1 boards done, %2 with a result, %3 passed</translation>
    </message>
    <message>
        <source>产能: %1 块/小时</source>
        <translation>Throughput: %1 boards/h</translation>
    </message>
    <message>
        <source>产能: —</source>
        <translation>Throughput: —</translation>
    </message>
    <message>
        <source>一次合格率: %1 %（%2/%3）</source>
        <translation>First-pass yield: %1 % (%2/%3)</translation>
    </message>
    <message>
        <source>一次合格率: —</source>
        <translation>First-pass yield: —</translation>
    </message>
    <message>
        <source>%1 ×%2</source>
        <translation>%1 ×%2</translation>
    </message>
    <message>
        <source>复测: %1</source>
        <translation>Retests: %1</translation>
    </message>
    <message>
        <source>复测: %1（%2）</source>
        <translation>Retests: %1 (%2)</translation>
    </message>
    <message>
        <source>参考设定已取消。</source>
        <translation>Reference setting cancelled.</translation>
    </message>
    <message>
        <source>参考仪表示值</source>
        <translation>Reference meter reading</translation>
    </message>
    <message>
        <source>已设定</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>按标称值记录，记为未测量</source>
        <translation>Record nominal value, marked as not measured</translation>
    </message>
    <message>
        <source>不设定此参考：等待它的各站本块板卡未完成</source>
        <translation>Skip this reference: the current board at each station waiting for it stays incomplete</translation>
    </message>
    <message>
        <source>请将参考设定为 %1（站 %2）</source>
        <translation>Please set the reference to %1 (station %2)</translation>
    </message>
    <message>
        <source>正在设定参考 %1（站 %2）</source>
        <translation>Setting reference %1 (station %2)</translation>
    </message>
    <message>
        <source>请输入参考仪表的示值，或点击“采用标称值”（记录为未测量）。</source>
        <translation>Enter the reference meter reading, or click &quot;Use nominal&quot; (recorded as not measured).</translation>
    </message>
    <message>
        <source>扫描或输入板卡编号，回车确认</source>
        <translation>Scan or enter the board number, press Enter to confirm</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>空闲</source>
        <translation>Idle</translation>
    </message>
    <message>
        <source>进行中</source>
        <translation>Running</translation>
    </message>
    <message>
        <source>等待参考</source>
        <translation>Waiting for reference</translation>
    </message>
    <message>
        <source>识别板卡</source>
        <translation>Identify board</translation>
    </message>
    <message>
        <source>写入配置模板</source>
        <translation>Write config template</translation>
    </message>
    <message>
        <source>线性化采集</source>
        <translation>Linearisation collects</translation>
    </message>
    <message>
        <source>归一化采集</source>
        <translation>Normalisation collect</translation>
    </message>
    <message>
        <source>全部写入保存</source>
        <translation>Write all</translation>
    </message>
    <message>
        <source>证书</source>
        <translation>Certificate</translation>
    </message>
    <message>
        <source>标签</source>
        <translation>Label</translation>
    </message>
    <message>
        <source>板卡 %1</source>
        <translation>Board %1</translation>
    </message>
    <message>
        <source>步骤 %1/%2  %3</source>
        <translation>Step %1/%2  %3</translation>
    </message>
    <message>
        <source>步骤 %1</source>
        <translation>Step %1</translation>
    </message>
    <message>
        <source>稳定</source>
        <translation>Stable</translation>
    </message>
    <message>
        <source>不稳定</source>
        <translation>Unstable</translation>
    </message>
    <message>
        <source>打印标签…</source>
        <translation>Print label…</translation>
    </message>
    <message>
        <source>保存标签为 PDF/PNG…</source>
        <translation>Save label as PDF/PNG…</translation>
    </message>
    <message>
        <source>统计</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>没有选中板卡的记录。</source>
        <translation>No record for the selected board.</translation>
    </message>
    <message>
        <source>打印机无法开始打印。</source>
        <translation>The printer could not start printing.</translation>
    </message>
    <message>
        <source>打印失败。</source>
        <translation>Printing failed.</translation>
    </message>
    <message>
        <source>保存标签</source>
        <translation>Save label</translation>
    </message>
    <message>
        <source>标签已保存到 %1</source>
        <translation>Label saved to %1</translation>
    </message>
    <message>
        <source>打印标签</source>
        <translation>Print label</translation>
    </message>
    <message>
        <source>标签已送往打印机 %1</source>
        <translation>Label sent to printer %1</translation>
    </message>
    <message>
        <source>良率统计</source>
        <translation>Yield statistics</translation>
    </message>
    <message>
        <source>记录</source>
        <translation>Records</translation>
    </message>
    <message>
        <source>首次测试</source>
        <translation>First tests</translation>
    </message>
    <message>
        <source>首次合格</source>
        <translation>First passes</translation>
    </message>
    <message>
        <source>直通率</source>
        <translation>First-pass yield</translation>
    </message>
    <message>
        <source>复测</source>
        <translation>Retests</translation>
    </message>
    <message>
        <source>复测的板卡:</source>
        <translation>Retested boards:</translation>
    </message>
    <message>
        <source>统计无法读取: %1</source>
        <translation>Statistics could not be read: %1</translation>
    </message>
    <message>
        <source>记录 %1 条（有结论 %2），板卡 %3 块；直通率 %4（%5/%6）；复测 %7 次</source>
        <translation>%1 records (%2 with a result), %3 boards; first-pass yield %4 (%5/%6); %7 retests</translation>
    </message>
    <message>
        <source>合计</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>没有操作员（未输入姓名或未登录），产线未开始，板卡未改变。</source>
        <translation>No operator (no name entered or not signed in): the line did not start, no board changed.</translation>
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
    <message>
        <source>%1 … %2 s</source>
        <translation>%1 … %2 s</translation>
    </message>
    <message>
        <source>最近 %1 s</source>
        <translation>Last %1 s</translation>
    </message>
</context>
</TS>
